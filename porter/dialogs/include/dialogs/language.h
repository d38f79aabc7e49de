/* The entry points of a language library (ResGer.so ... ResPor.so) that replaces the texts of
 * the downloader: its string table and the texts of its dialogs. Compiles as C and as C++.
 * A library answers with a text in the organizer's single-byte code page, or null to keep the
 * program's own text. Texts stay valid while the library is loaded. */
#ifndef PORTER_LANGUAGE_H
#define PORTER_LANGUAGE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this interface that the library implements; the program loads a library
 * only when it answers PORTER_LANGUAGE_VERSION. */
#define PORTER_LANGUAGE_VERSION 1u
typedef uint32_t (*PorterLanguageVersionFn)(void);

/* The text of string resource `id` (for example 61238). */
typedef const char* (*PorterLanguageStringFn)(uint32_t id);

/* The text of row `row` (0-based, in the order of the dialog's table in porter/README.md) of
 * dialog `dialog` (101, 103, 134, 135); row -1 is the dialog's caption. */
typedef const char* (*PorterLanguageDialogTextFn)(uint32_t dialog, int32_t row);

#define PORTER_LANGUAGE_VERSION_ENTRY     "PorterLanguageVersion"
#define PORTER_LANGUAGE_STRING_ENTRY      "PorterLanguageString"
#define PORTER_LANGUAGE_DIALOG_TEXT_ENTRY "PorterLanguageDialogText"

#ifdef __cplusplus
}
#endif

#endif
