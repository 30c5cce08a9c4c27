#!/usr/bin/env bash
# Builds the libFuzzer target for the chunk walker, the WAV/AIFF readers, the
# MP3 reader and the options reader with clang (AddressSanitizer and UndefinedBehaviorSanitizer) and runs it
# for a bounded time. Not part of the test run.
#
#   scripts/fuzz-chunks.sh [seconds] [build folder]
#
# Needs clang and libclang-rt-14-dev (the fuzzer and sanitizer runtimes).
set -euo pipefail

seconds="${1:-120}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${2:-${TMPDIR:-/tmp}/orvanta-fuzz-chunks}"
juce="${JUCE_MODULES:-/usr/share/juce/modules}"
mkdir -p "$out/objects" "$out/corpus" "$out/findings"

CXX="${CXX_FUZZ:-clang++}"
# The version, from the one place that holds it.
version="$(sed -n 's/^project(Orvanta VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")"
flags=(-std=c++17 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
       -DNDEBUG=1 -DJUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 -DJUCE_STANDALONE_APPLICATION=1
       -DJUCE_USE_CURL=0 -DJUCE_WEB_BROWSER=0 -DJUCE_USE_FLAC=0 -DJUCE_USE_OGGVORBIS=0
       -DJUCE_USE_MP3AUDIOFORMAT=0 -DJUCE_USE_LAME_AUDIO_FORMAT=0 -DJUCE_USE_WINDOWS_MEDIA_FORMAT=0
       -DJUCE_INCLUDE_ZLIB_CODE=0 -DJUCE_DISPLAY_SPLASH_SCREEN=0 -DJUCE_REPORT_APP_USAGE=0
       -DJUCE_APPLICATION_VERSION_STRING="\"$version\"" -I"$here" -I"$juce" $(pkg-config --cflags tinyxml2 libmpg123 libutf8proc))

sources=(
  "$juce/juce_core/juce_core.cpp"
  "$juce/juce_events/juce_events.cpp"
  "$juce/juce_data_structures/juce_data_structures.cpp"
  "$juce/juce_audio_basics/juce_audio_basics.cpp"
  "$juce/juce_audio_formats/juce_audio_formats.cpp"
  "$juce/juce_audio_devices/juce_audio_devices.cpp"
  "$here/core/Options.cpp"
  "$here/core/OptionBroadcaster.cpp"
  "$here/core/OptionKeys.cpp"
  "$here/core/VeskLogger.cpp"
  "$here/core/ResourceUtilities.cpp"
  "$here/core/LowerCaseByCodePoint.cpp"
  "$here/core/VeskConstants.cpp"
  "$here/library/formats/ChunkWalker.cpp"
  "$here/library/formats/ChunkCollection.cpp"
  "$here/library/formats/MetadataChunk.cpp"
  "$here/library/formats/ChunkAudioFormatReader.cpp"
  "$here/library/formats/HeaderCachedInputStream.cpp"
  "$here/library/formats/PcmCodec.cpp"
  "$here/library/formats/WaveChannelMask.cpp"
  "$here/library/formats/WavAudioFormatReader.cpp"
  "$here/library/formats/AiffAudioFormatReader.cpp"
  "$here/library/formats/Mp3AudioFormat.cpp"
  "$here/library/metadata/BEXTReader.cpp"
  "$here/library/metadata/iXMLReader.cpp"
  "$here/tests/fuzz/ChunkWalkerFuzz.cc"
)

objects=()
pids=()
for src in "${sources[@]}"; do
  obj="$out/objects/$(basename "$src").o"
  objects+=("$obj")
  # Rebuilt when the source or any of the project's headers is newer.
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ] \
     || [ -n "$(find "$here/core" "$here/library" -name '*.h' -newer "$obj" -print -quit)" ]; then
    "$CXX" "${flags[@]}" -w -c "$src" -o "$obj" &
    pids+=($!)
    if [ "${#pids[@]}" -ge 8 ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
  fi
done
for p in "${pids[@]}"; do wait "$p"; done

"$CXX" -fsanitize=fuzzer,address,undefined "${objects[@]}" -o "$out/chunk-walker-fuzz" \
  $(pkg-config --libs tinyxml2 alsa libmpg123 libutf8proc) -lz -lpthread -ldl -lrt

# Seeds: small valid WAV, RF64 and AIFC files.
python3 - "$out/corpus" <<'PY'
import struct, sys, os
d = sys.argv[1]
def chunk(code, body, be=False):
    n = struct.pack('>I' if be else '<I', len(body))
    return code + n + body + (b'\0' if len(body) & 1 else b'')
fmt = struct.pack('<HHIIHH', 1, 2, 48000, 192000, 4, 16)
bext = b'Desc'.ljust(602, b'\0') + b'A=PCM\0'
ixml = b'<BWFXML><PROJECT>P</PROJECT><TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT><TRACK><NAME>L</NAME><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX></TRACK></TRACK_LIST></BWFXML>'
info = b'INFO' + chunk(b'ISFT', b'abc\0')
body = chunk(b'fmt ', fmt) + chunk(b'LIST', info) + chunk(b'data', bytes(range(64))) + chunk(b'bext', bext) + chunk(b'iXML', ixml)
open(os.path.join(d, 'wav'), 'wb').write(b'RIFF' + struct.pack('<I', len(body) + 4) + b'WAVE' + body)
ds64 = struct.pack('<QQQI', 0, 64, 16, 0)
body = chunk(b'ds64', ds64) + chunk(b'fmt ', fmt) + b'data' + struct.pack('<I', 0xffffffff) + bytes(64)
open(os.path.join(d, 'rf64'), 'wb').write(b'RF64' + struct.pack('<I', 0xffffffff) + b'WAVE' + body)
comm = struct.pack('>hIh', 2, 16, 16) + bytes([0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0]) + b'sowt\0\0'
body = chunk(b'FVER', b'\xa2\x80\x51\x40', True) + chunk(b'COMM', comm, True) + chunk(b'SSND', bytes(8) + bytes(64), True) + chunk(b'iXML', ixml, True)
open(os.path.join(d, 'aifc'), 'wb').write(b'FORM' + struct.pack('>I', len(body) + 4) + b'AIFC' + body)
opts = b'<?xml version="1.0" encoding="UTF-8"?>\r\n<!-- options --><Options>\r\n  <SendTipSeen value="1"/>\r\n  <AudioSetup><DEVICESETUP deviceType="ALSA" audioOutputDeviceName="a &gt; b"><MIDIINPUT name="x"/></DEVICESETUP></AudioSetup>\r\n  <Note value="&lt;![CDATA[&quot;]]&gt;"/>\r\n</Options>\r\n'
open(os.path.join(d, 'options.xml'), 'wb').write(opts)
PY

cd "$out/findings"
"$out/chunk-walker-fuzz" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
  -print_final_stats=1 "$out/corpus"
