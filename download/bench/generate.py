#!/usr/bin/env python3
"""Writes the benchmark's input files: contacts.vcf (vCard 2.1, quoted-printable values in the
Western code page, several TEL/EMAIL/ADR and a NOTE per contact) and events.vcs (vCalendar
1.0, one VCALENDAR holding the events).
    generate.py FOLDER [COUNT]          COUNT contacts and COUNT events
    generate.py FOLDER --megabytes N    each file about N MB"""
import sys

COUNT = 10000


def contacts(count):
    out = []
    for i in range(count):
        out.append(
            "BEGIN:VCARD\r\n"
            "VERSION:2.1\r\n"
            f"N;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:M=FCller{i};J=F6rg;;;\r\n"
            f"FN;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:J=F6rg M=FCller{i}\r\n"
            f"ORG;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:Soci=E9t=E9 G=E9n=E9rale;Dept {i % 50}\r\n"
            "TITLE:Engineer\r\n"
            f"TEL;WORK;VOICE:+49 30 1234{i:05d}\r\n"
            f"TEL;HOME;VOICE:+49 30 9876{i:05d}\r\n"
            f"TEL;CELL:+49 170 555{i:05d}\r\n"
            f"TEL;WORK;FAX:+49 30 1235{i:05d}\r\n"
            f"EMAIL;INTERNET;PREF:joerg{i}@example.com\r\n"
            f"EMAIL;INTERNET:j.mueller{i}@example.org\r\n"
            f"ADR;WORK;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:;;Stra=DFe {i};M=FCnchen;BY;80331;Deutschland\r\n"
            f"ADR;HOME;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:;;Hauptstra=DFe {i};K=F6ln;NW;50667;Deutschland\r\n"
            "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:Met at the caf=E9 on the corner.=0D=0ALikes cr=E8me br=FBl=E9e"
            f" and prefers e-mail over phone calls; a customer since {1990 + i % 30}.\r\n"
            "CATEGORIES:Business\r\n"
            "END:VCARD\r\n")
    return "".join(out)


def events(count):
    out = ["BEGIN:VCALENDAR\r\nVERSION:1.0\r\n"]
    for i in range(count):
        month = 1 + i % 12
        day = 1 + i % 28
        hour = 8 + i % 10
        date = f"2024{month:02d}{day:02d}"
        out.append(
            "BEGIN:VEVENT\r\n"
            f"DTSTART:{date}T{hour:02d}0000\r\n"
            f"DTEND:{date}T{hour + 1:02d}3000\r\n"
            f"SUMMARY;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:R=E9union {i}\r\n"
            "DESCRIPTION;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:Agenda:=0D=0A1. Budget=0D=0A2. Caf=E9 machine\r\n"
            f"LOCATION:Room {i % 20}\r\n"
            "CATEGORIES:Business\r\n"
            f"AALARM:{date}T{hour - 1:02d}4500\r\n"
            "END:VEVENT\r\n")
    out.append("END:VCALENDAR\r\n")
    return "".join(out)


def main():
    folder = sys.argv[1]
    if len(sys.argv) > 3 and sys.argv[2] == "--megabytes":
        size = float(sys.argv[3]) * 1e6
        # One contact is about 890 bytes, one event about 300.
        card_count = int(size / len(contacts(1)))
        event_count = int(size / len(events(2)) * 2)
    else:
        card_count = event_count = int(sys.argv[2]) if len(sys.argv) > 2 else COUNT
    with open(f"{folder}/contacts.vcf", "w", encoding="latin-1", newline="") as f:
        f.write(contacts(card_count))
    with open(f"{folder}/events.vcs", "w", encoding="latin-1", newline="") as f:
        f.write(events(event_count))


main()
