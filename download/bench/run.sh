#!/usr/bin/env bash
# Benchmark: our whole conversion (vCard 2.1 and vCalendar 1.0 to QDT) against the time that
# other parsers in Debian take only to parse the same files. Installs those parsers itself
# (libical-dev, libvformat-dev, python3-vobject); not part of CI.
# Then the peak memory of each conversion on files of about 100 MB (MEMORY_MB sets the size).
#   download/bench/run.sh [build-folder] [objects]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-bench}
count=${2:-10000}
memory_mb=${MEMORY_MB:-100}

packages=(libical-dev libvformat-dev python3-vobject)
missing=()
for p in "${packages[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >/dev/null
  apt-get install -y -q "${missing[@]}" >/dev/null
fi

cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j2 --target download_bench >/dev/null

# Debian's own interpreter: the one that python3-vobject installs into.
py=/usr/bin/python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/parse_libical" "$here/parse_libical.c" -licalvcal -lical
cc -O2 -o "$work/parse_libvformat" "$here/parse_libvformat.c" -lvformat
"$py" "$here/generate.py" "$work" "$count"

# Every timer prints its best processor time (user and system) and its best wall time.
read -r our_card our_calendar our_card_wall our_calendar_wall < \
  <("$build/bin/download_bench" "$work/contacts.vcf" "$work/events.vcs" "$work")
read -r classic_card classic_calendar classic_card_wall classic_calendar_wall < \
  <("$build/bin/download_bench" "$work/contacts.vcf" "$work/events.vcs" "$work" classic)
read -r ical_card ical_card_wall ical_card_n < <("$work/parse_libical" "$work/contacts.vcf" BEGIN:VCARD END:VCARD)
read -r ical_cal ical_cal_wall ical_cal_n < <("$work/parse_libical" "$work/events.vcs" BEGIN:VEVENT END:VEVENT)
read -r vf_card vf_card_wall vf_card_n < <("$work/parse_libvformat" "$work/contacts.vcf")
read -r vf_cal vf_cal_wall vf_cal_n < <("$work/parse_libvformat" "$work/events.vcs")
read -r vo_card vo_card_wall vo_card_n < <("$py" "$here/parse_vobject.py" "$work/contacts.vcf")
read -r vo_cal vo_cal_wall vo_cal_n < <("$py" "$here/parse_vobject.py" "$work/events.vcs")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a > 0) printf "%.1f", b / a; else print "-" }'; }
# One table of times: its title, then ours, classic, libical, libvformat, vobject (card, calendar).
table() {
  printf '%s objects each; best of several runs; %s, milliseconds\n' "$count" "$1"
  printf '%-44s %10s %10s\n' "" "vCard" "vCalendar"
  printf '%-44s %10s %10s\n' "download: whole conversion to QDT" "$2" "$3"
  printf '%-44s %10s %10s\n' "download, Classic=1: whole conversion" "$4" "$5"
  printf '%-44s %10s %10s   (times ours: %s, %s; objects parsed: %s, %s)\n' \
    "libical vcc: parse, one object at a time" "$6" "$7" \
    "$(ratio "$2" "$6")" "$(ratio "$3" "$7")" "$ical_card_n" "$ical_cal_n"
  printf '%-44s %10s %10s   (times ours: %s, %s; objects read: %s, %s)\n' \
    "libvformat: parse" "$8" "$9" "$(ratio "$2" "$8")" "$(ratio "$3" "$9")" "$vf_card_n" "$vf_cal_n"
  printf '%-44s %10s %10s   (times ours: %s, %s; components: %s, %s)\n' \
    "python3-vobject: parse" "${10}" "${11}" \
    "$(ratio "$2" "${10}")" "$(ratio "$3" "${11}")" "$vo_card_n" "$vo_cal_n"
}
table "processor time (user + system)" "$our_card" "$our_calendar" "$classic_card" "$classic_calendar" \
  "$ical_card" "$ical_cal" "$vf_card" "$vf_cal" "$vo_card" "$vo_cal"
echo
table "wall time" "$our_card_wall" "$our_calendar_wall" "$classic_card_wall" "$classic_calendar_wall" \
  "$ical_card_wall" "$ical_cal_wall" "$vf_card_wall" "$vf_cal_wall" "$vo_card_wall" "$vo_cal_wall"

# Peak memory: each conversion once in a process of its own, on files of about memory_mb MB.
mkdir "$work/large"
"$py" "$here/generate.py" "$work/large" --megabytes "$memory_mb"
read -r card_size card_kb card_ratio cal_size cal_kb cal_ratio base_kb < \
  <("$build/bin/download_bench" --memory "$work/large/contacts.vcf" "$work/large/events.vcs" "$work/large")
mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1e6 }'; }
kb_mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k * 1024 / 1e6 }'; }
printf '\npeak memory (resident set, one conversion per process; an idle process: %s MB)\n' "$(kb_mb "$base_kb")"
printf '%-44s %10s %10s\n' "" "vCard" "vCalendar"
printf '%-44s %10s %10s\n' "input, MB" "$(mb "$card_size")" "$(mb "$cal_size")"
printf '%-44s %10s %10s\n' "peak, MB" "$(kb_mb "$card_kb")" "$(kb_mb "$cal_kb")"
printf '%-44s %10s %10s\n' "peak / input" "$card_ratio" "$cal_ratio"
