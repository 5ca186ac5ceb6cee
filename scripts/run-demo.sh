#!/usr/bin/env bash
# Installs what is missing, builds the viewer and plays the bundled demo with
# the OpenGL renderer and the OpenAL mixer. Arguments are passed on to the
# viewer.
#
# With a display ($DISPLAY or $WAYLAND_DISPLAY) it plays in a window until the
# window closes or Escape is pressed. Without one it plays 20 seconds on
# Mesa's off-screen driver, records the sound into a WAV file with OpenAL
# Soft's wave back end, saves its 60th frame as a TGA picture, then prints
# the session's lines and the scripts' "[S]" lines and names the log, the WAV
# and the frame.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset dev
cmake --build --preset dev --target zedeziv-viewer zz_core_archive zz_demo

build="$PWD/build/dev"
cd "$build/bin"
# A command line with arguments mounts no core archive: name the core folder
# the build staged beside bin/. The demo folder is content/demo as staged
# there with its generated sound and pictures; "-C" reads its engine.cfg.
play=(./zedeziv-viewer demo.ngp -P -f ../demo -CC ../core -C engine.cfg -r egl -m al)

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
	exec "${play[@]}" "$@"
fi

out="$build/demo-run"
mkdir -p "$out"
log="$out/demo.log"
wav="$out/demo.wav"
frames="$build/demo-frame"
frame="$frames/frame.tga"
mkdir -p "$frames"
rm -f "$log" "$wav" "$frame"
cat > "$out/alsoft.conf" <<EOF
[general]
drivers = wave

[wave]
file = $wav
EOF
status=0
SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=wave ALSOFT_CONF="$out/alsoft.conf" \
	"${play[@]}" -time_live 20 -no_log_popup -log_file "$log" \
	-MD "$frames" @demo_output/ -Ds g_demo_frame @demo_output/frame.tga "$@" || status=$?

echo
echo "No display: the demo played 20 seconds off-screen."
if [[ -f "$log" ]]; then
	grep -E '^(Session type|\[H\] Session running|\[H\] Closing session|\[!\] |\[S\] )' "$log" || true
fi
echo
echo "Log:   $log"
echo "Sound: $wav"
if [[ -f "$frame" ]]; then
	echo "Frame: $frame"
else
	echo "Frame: none saved (see the log)"
fi
exit "$status"
