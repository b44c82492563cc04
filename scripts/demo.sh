#!/usr/bin/env bash
# Makes a small music folder with a playlist and starts the program in it, on that playlist.
#   scripts/demo.sh PROGRAM [FOLDER]
set -euo pipefail
program=$(realpath "$1")
demo=${2:-build/demo}
rm -rf "$demo"
mkdir -p "$demo/Музыка/Сборник" "$demo/Плеер"
demo=$(realpath "$demo")

# A second of silence as MPEG-1 Layer III: 38 frames of 417 bytes, 128 kbit/s, 44.1 kHz.
silence() {
    for _ in $(seq 1 38); do
        printf '\xff\xfb\x90\x00'
        head -c 413 /dev/zero
    done > "$1"
}
silence "$demo/Музыка/01 - Рассвет.mp3"
silence "$demo/Музыка/02 - Sunrise.mp3"
silence "$demo/Музыка/Сборник/03 - Вечер.mp3"

cat > "$demo/Музыка/Демо.m3u" <<LIST
#EXTM3U
#EXTINF:1,Демо - Рассвет
$demo/Музыка/01 - Рассвет.mp3
#EXTINF:1,Demo - Sunrise
02 - Sunrise.mp3
#EXTINF:1,Демо - Вечер
Сборник/03 - Вечер.mp3
#EXTINF:1,Демо - Потерянная
04 - Потерянная.mp3
LIST

cat <<TEXT
Demo folder: $demo
  Музыка/Демо.m3u  a playlist of four entries: an absolute one, two relative ones, a missing one
  Плеер/           an empty folder to copy or move into
The program starts with Музыка/Демо.m3u in its playlist field: pick Плеер with the lower folder
button, choose an action with the arrow button and press the run button.
TEXT
cd "$demo"
exec "$program" "$demo/Музыка/Демо.m3u"
