/* Parse time of libical's vCard/vCalendar 1.0 parser. It fails on files of more than a few
 * hundred objects, so it is fed one object at a time: each VCARD, or each VEVENT wrapped in a
 * VCALENDAR of its own. The cutting is done before the clock starts. */
#include <libical/vcc.h>
#include <libical/vobject.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static void quiet(char* message) {
    (void)message;
}

static char* load(const char* path, long* size) {
    FILE* f = fopen(path, "rb");
    if (!f) return NULL;
    fseek(f, 0, SEEK_END);
    *size = ftell(f);
    fseek(f, 0, SEEK_SET);
    char* text = malloc((size_t)*size + 1);
    if (fread(text, 1, (size_t)*size, f) != (size_t)*size) {
        fclose(f);
        free(text);
        return NULL;
    }
    text[*size] = 0;
    fclose(f);
    return text;
}

static double clock_ms(clockid_t clock) {
    struct timespec t;
    clock_gettime(clock, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const char *begin = argv[2], *end = argv[3];
    long size = 0;
    char* text = load(argv[1], &size);
    if (!text) return 1;
    const int wrap = strcmp(begin, "BEGIN:VEVENT") == 0;
    /* Cut the objects out first. */
    size_t cap = 1024, count = 0;
    char** objects = malloc(cap * sizeof *objects);
    unsigned long* lengths = malloc(cap * sizeof *lengths);
    for (char* p = strstr(text, begin); p; p = strstr(p, begin)) {
        char* e = strstr(p, end);
        if (!e) break;
        e += strlen(end);
        while (*e == '\r' || *e == '\n') ++e;
        if (count == cap) {
            cap *= 2;
            objects = realloc(objects, cap * sizeof *objects);
            lengths = realloc(lengths, cap * sizeof *lengths);
        }
        const char* head = wrap ? "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n" : "";
        const char* tail = wrap ? "END:VCALENDAR\r\n" : "";
        size_t n = strlen(head) + (size_t)(e - p) + strlen(tail);
        char* object = malloc(n + 1);
        snprintf(object, n + 1, "%s%.*s%s", head, (int)(e - p), p, tail);
        objects[count] = object;
        lengths[count] = (unsigned long)n;
        ++count;
        p = e;
    }
    registerMimeErrorHandler(quiet);
    double best = 1e300, best_cpu = 1e300;
    size_t parsed = 0;
    for (int run = 0; run < 5; ++run) {
        parsed = 0;
        const double started = clock_ms(CLOCK_MONOTONIC);
        const double cpu_started = clock_ms(CLOCK_PROCESS_CPUTIME_ID);
        for (size_t i = 0; i < count; ++i) {
            VObject* o = Parse_MIME(objects[i], lengths[i]);
            if (o) {
                ++parsed;
                cleanVObjects(o);
            }
        }
        const double elapsed = clock_ms(CLOCK_MONOTONIC) - started;
        const double cpu = clock_ms(CLOCK_PROCESS_CPUTIME_ID) - cpu_started;
        if (elapsed < best) best = elapsed;
        if (cpu < best_cpu) best_cpu = cpu;
    }
    /* Processor time (user and system), wall time, objects. */
    printf("%.1f %.1f %zu\n", best_cpu, best, parsed);
    return 0;
}
