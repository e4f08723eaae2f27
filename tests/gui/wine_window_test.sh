#!/usr/bin/env bash
# The shipped quorvale.exe under Wine on an X server of its own (Xvfb, Mesa's software
# OpenGL), with the Windows display density DPI (96: 100 %, 144: 150 %), in a private prefix.
#   wine_window_test.sh QUORVALE_EXE SCREENSHOTS FONT_DIR DPI NAME [MODE]
# MODE home (the default): waits until the window is drawn, keeps the screen as
#   SCREENSHOTS/NAME.png and checks that it shows the signed-out home page as the Linux
#   window test sees it, 980 by 640 points large; types into the sign-in form
#   (NAME-typed.png), then closes the window and expects the program to end normally.
# MODE file-dialog: starts signed in from a saved session, opens the skin page's file dialog
#   (SCREENSHOTS/NAME.png) and checks that it has the look of common controls 6: the
#   program loads comctl32 6 and the dialog's buttons are drawn by the theme, not in the
#   classic 3D look; then cancels it and closes the window.
# MODE no-window: on an X server without OpenGL (no GLX) the window cannot open. With
#   standard error redirected, the program writes "Error: " and the window's error there
#   and ends with status 1, showing nothing; started as from the desktop, with no standard
#   error, it shows the same text in a message box (NAME.png) and ends with status 1 once
#   the box is closed.
# Environment: WINDLASS_WINE (the Wine loader) and WINEPREFIX (the test run's prefix, made
# by scripts/test-windows.sh).
set -euo pipefail
exe="$1"
shots="$2"
fonts="$3"
dpi="$4"
name="$5"
mode="${6:-home}"
case "$mode" in
home | file-dialog | no-window) ;;
*) echo "wine window test: unknown mode $mode" >&2 && exit 2 ;;
esac
wine="${WINDLASS_WINE:-/usr/lib/wine/wine64}"
wineserver="$(dirname "$wine")/wineserver64"
[ -x "$wineserver" ] || wineserver="$(dirname "$wine")/wineserver"
shared_prefix="${WINEPREFIX:?the Wine prefix of the test run (scripts/test-windows.sh)}"

fail() {
    echo "wine window test ($name): $*" >&2
    exit 1
}
[ -f "$shared_prefix/system.reg" ] || fail "no Wine prefix in $shared_prefix"
mkdir -p "$shots"
shot="$shots/$name.png"
typed_shot="$shots/$name-typed.png"
log="$shots/$name.log"
rm -f "$shots/$name"*.png "$log"
# The screen holds the window at the density's size, with room to spare.
screen="$(((1280 * dpi + 95) / 96))x$(((800 * dpi + 95) / 96))"
inner_expected="$(((980 * dpi + 48) / 96))x$(((640 * dpi + 48) / 96))"

work="$(mktemp -d "${TMPDIR:-/tmp}/quorvale-wine-window.XXXXXX")"
prefix="$work/prefix"
xvfb=
program=
cleanup() {
    if [ -n "$program" ] && kill -0 "$program" 2>/dev/null; then
        kill "$program" 2>/dev/null || true
    fi
    # This test's own prefix only: the run's other tests keep theirs.
    WINEPREFIX="$prefix" "$wineserver" -k >/dev/null 2>&1 || true
    if [ -n "$program" ]; then wait "$program" 2>/dev/null || true; fi
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

# A prefix of the test's own, so that the program's data folder (the user's local
# application data, C:\users\<name>\AppData\Local\Quorvale) lies in the temporary folder and
# holds no session, and the display settings below stay here: the run's registry and user
# folders are copied (a few hundred KiB), the installed system (C:\windows, ~700 MiB, only
# read) is linked.
mkdir -p "$prefix/drive_c"
cp -a "$shared_prefix/system.reg" "$shared_prefix/user.reg" "$shared_prefix/userdef.reg" \
    "$shared_prefix/.update-timestamp" "$shared_prefix/dosdevices" "$prefix/"
for shared in windows "Program Files" "Program Files (x86)"; do
    ln -s "$shared_prefix/drive_c/$shared" "$prefix/drive_c/$shared"
done
# The run's other tests make and remove files in the shared prefix's temporary folders and
# caches meanwhile: those stay behind (tar's status 1 says a file changed while read).
tar -C "$shared_prefix/drive_c" --exclude='users/*/Temp/*' \
    --exclude='users/*/AppData/Local/Temp/*' --exclude='users/*/AppData/Local/windlass-cache' \
    --exclude='users/*/AppData/*/Quorvale' --ignore-failed-read --warning=no-file-changed \
    --warning=no-file-removed --warning=no-failed-read -cf "$work/users.tar" ProgramData users ||
    [ $? -eq 1 ]
tar -C "$prefix/drive_c" -xf "$work/users.tar"
rm -f "$work/users.tar"

# A player signed in before: the window starts signed in from the saved session (the
# file's form of session.json). Its appearance load fails at once, as the compiled-in
# server's name does not resolve here (it lies under .example), and the window stays signed
# in. The release file talks to its compiled-in server only, so signing in anew is not
# possible here.
if [ "$mode" = file-dialog ]; then
    data=
    for home in "$prefix"/drive_c/users/*/; do
        [ "$(basename "$home")" = Public ] || data="${home}AppData/Local/Quorvale"
    done
    [ -n "$data" ] || fail "no user folder in the prefix"
    mkdir -p "$data"
    printf '%s\n' '{' '  "accessToken": "wine-access-token",' \
        '  "clientToken": "wine-client-token",' '  "selectedProfile": {' \
        '    "id": "8667ba71b85a4004af54457a9734eed7",' '    "name": "wrenfield"' '  }' '}' \
        >"$data/session.json"
fi

# Xvfb picks a free display number itself and writes it to the file. Without its GLX
# extension Wine has no OpenGL to offer the window.
xvfb_options=()
[ "$mode" != no-window ] || xvfb_options=(-extension GLX)
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp "${xvfb_options[@]}" \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
number=
for ((end = SECONDS + 60; SECONDS < end; )); do
    # Complete once the line has its end.
    if [ -s "$work/display" ] && [ -z "$(tail -c 1 "$work/display")" ]; then
        number="$(head -n 1 "$work/display")"
        break
    fi
    kill -0 "$xvfb" 2>/dev/null || fail "Xvfb ended: $(cat "$work/xvfb.log")"
    sleep 0.1
done
[ -n "$number" ] || fail "Xvfb gave no display number within 60 s"
display=":$number"
x() { DISPLAY="$display" "$@"; }

# The display and the prefix go to the Wine programs only: the run keeps DISPLAY empty.
# (The first program of the prefix starts Wine's desktop, so it needs the display too.)
wine() { DISPLAY="$display" WINEPREFIX="$prefix" LIBGL_ALWAYS_SOFTWARE=1 "$wine" "$@"; }
# A bare X server has no window manager, and without one Wine cannot make a top-level
# window the active one, so clicks and keys would never reach the form. Wine's own desktop
# (a window on the X server, managed by Wine as Windows manages its desktop) plays that part.
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >>"$log" 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "$screen" /f >>"$log" 2>&1
# The density of Windows' display settings.
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >>"$log" 2>&1
# Settled before the program: the prefix's server ends once its last process has, and
# writes the registry out; the program's server then reads it anew.
timeout 60 env WINEPREFIX="$prefix" "$wineserver" -w || fail "the prefix's server did not end"

# The named windows on screen, one X id a line.
named_windows() { x xdotool search --onlyvisible --name . 2>/dev/null | sort || true; }

# Waits up to $1 seconds for quorvale.exe to end, calling the function named $2 (if any)
# on every pass; `status` is then its exit status, or empty when it still runs.
wait_for_end() {
    status=
    for ((end = SECONDS + $1; SECONDS < end; )); do
        [ -z "${2:-}" ] || "$2"
        if ! kill -0 "$program" 2>/dev/null; then
            status=0
            wait "$program" || status=$?
            program=
            return
        fi
        sleep 0.1
    done
}

if [ "$mode" = no-window ]; then
    # Standard error redirected to a file: the report goes there and no box shows (one
    # would hold the program until closed).
    errors="$work/stderr.txt"
    DISPLAY="$display" WINEPREFIX="$prefix" WINEDEBUG=-all "$wine" "$exe" >>"$log" 2>"$errors" &
    program=$!
    no_window_shows() {
        [ -z "$(x xdotool search --onlyvisible --name '^Quorvale$' 2>/dev/null)" ] ||
            fail "with standard error redirected a Quorvale window showed"
    }
    wait_for_end 120 no_window_shows
    [ -n "$status" ] || fail "with standard error redirected quorvale.exe still runs after 120 s"
    [ "$status" = 1 ] || fail "with standard error redirected quorvale.exe ended with $status, not 1"
    report="$(tr -d '\r' <"$errors")"
    case "$report" in
    "Error: cannot open the Quorvale window: "?*) ;;
    *) fail "standard error holds not the window's error but: $report" ;;
    esac
    echo "wine window test ($name): with standard error redirected: $report"

    # As from the desktop: started by another Windows program (start.exe) that hands it no
    # standard handles. Wine's message-box trace (standard error of the Wine process, not a
    # handle of the program's) records the text the box was made with.
    trace="$work/trace.log"
    DISPLAY="$display" WINEPREFIX="$prefix" WINEDEBUG=+msgbox "$wine" start /wait /unix "$exe" \
        </dev/null >"$trace" 2>&1 &
    program=$!
    box=
    for ((end = SECONDS + 120; SECONDS < end; )); do
        box="$(x xdotool search --onlyvisible --name '^Quorvale$' 2>/dev/null | head -n 1 || true)"
        [ -n "$box" ] && break
        kill -0 "$program" 2>/dev/null ||
            fail "with no standard error quorvale.exe ended without a message box: $(cat "$trace")"
        sleep 0.1
    done
    [ -n "$box" ] || fail "with no standard error no message box within 120 s"
    sleep 0.5
    x import -window root "$shot"
    python3 - "$trace" "$report" <<'EOF' || fail "the message box does not hold the report"
import re
import sys

trace, report = sys.argv[1:]
# The text as Wine's debugstr_w shows it: L"..." with C escapes, \x/\u for the rest.
with open(trace, encoding="utf-8", errors="replace") as f:
    shown = [m.group(1) for m in re.finditer(r'MSGBOX_OnInit L"((?:[^"\\]|\\.)*)"', f.read())]

def unescape(text):
    simple = {"n": "\n", "r": "\r", "t": "\t", '"': '"', "\\": "\\"}
    out, i = [], 0
    while i < len(text):
        if text[i] != "\\":
            out.append(text[i])
            i += 1
        elif text[i + 1] in simple:
            out.append(simple[text[i + 1]])
            i += 2
        else:
            # Any other character: its code in hexadecimal, after "x" or at once.
            m = re.match(r"x?([0-9a-fA-F]{2,4})", text[i + 1:])
            if not m:
                sys.exit(f"an escape Wine's trace does not make: {text[i:i + 6]!r}")
            out.append(chr(int(m.group(1), 16)))
            i += 1 + len(m.group(0))
    return "".join(out)

texts = [unescape(t) for t in shown]
if texts != [report]:
    sys.exit(f"message boxes made: {texts!r}; the report: {report!r}")
EOF
    # Enter presses the box's one button; the program then ends with status 1.
    x xdotool key Return
    wait_for_end 30
    [ -n "$status" ] || fail "quorvale.exe still runs 30 s after its message box was closed"
    [ "$status" = 1 ] || fail "after the message box quorvale.exe ended with $status, not 1"
    echo "wine window test ($name): with no standard error the same text showed in a" \
        "message box ($shot), and the program ended with status 1"
    exit 0
fi

# In the file-dialog test the program's standard error (the log) also gets Wine's record of
# the libraries it loads: which comctl32 is taken.
trace=-all
[ "$mode" != file-dialog ] || trace=+loaddll
DISPLAY="$display" WINEPREFIX="$prefix" LIBGL_ALWAYS_SOFTWARE=1 WINEDEBUG="$trace" \
    "$wine" "$exe" >>"$log" 2>&1 &
program=$!

# The window appears once the program has set up its OpenGL context.
window=
for ((end = SECONDS + 120; SECONDS < end; )); do
    window="$(x xdotool search --onlyvisible --name '^Quorvale$' 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    kill -0 "$program" 2>/dev/null || fail "quorvale.exe ended before its window showed: $(cat "$log")"
    sleep 0.1
done
[ -n "$window" ] || fail "no Quorvale window within 120 s"
# Wine draws the frame; the inner area (what the program draws, its OpenGL surface) is the
# window's one child: "WxH+x+y  +absolute_x+absolute_y".
inner="$(x xwininfo -children -id "$window" |
    sed -n 's/^ *0x[0-9a-f]* [^:]*: *([^)]*) *\([0-9]*x[0-9]*\)+-\?[0-9]*+-\?[0-9]* *+\(-\?[0-9]*\)+\(-\?[0-9]*\).*/\1 \2 \3/p' |
    head -n 1)"
[ -n "$inner" ] || fail "the Quorvale window has no inner area: $(x xwininfo -children -id "$window")"
read -r size origin_x origin_y <<<"$inner"

# Checks a screenshot's inner area, brought back to 980 by 640 points:
#   check PNG drawn                        the first frame is there
#   check PNG page TITLE_WIDTH NAV_WIDTH   the signed-out home page; prints the two text
#                                          fields' rows ("TOP BOTTOM" each, in points)
#   check PNG typed TOP BOTTOM TOP BOTTOM  both fields hold typed text
#   check PNG button                       the skin page's first primary button (the
#                                          skin card's); prints its middle "X Y" in points
check() {
    # Box averaging keeps flat colours exact.
    convert "$1" -crop "$size+$origin_x+$origin_y" +repage -scale '980x640!' -depth 8 \
        "rgb:$work/inner.rgb"
    shift
    python3 - "$work/inner.rgb" "$@" <<'EOF'
import sys

pixels, mode, *numbers = sys.argv[1:]
numbers = [int(n) for n in numbers]
with open(pixels, "rb") as f:
    raw = f.read()
width, height = 980, 640
if len(raw) != width * height * 3:
    sys.exit("unexpected screenshot size")

def at(x, y):
    i = (y * width + x) * 3
    return tuple(raw[i:i + 3])

def near(a, b, tolerance):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))

def count(x0, y0, x1, y1, colour, tolerance=0):
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if near(at(x, y), colour, tolerance))

# Runs of `colour` at least `min_pixels` long per row, grouped into bands of rows.
def bands(x0, y0, x1, y1, colour, min_pixels):
    found, start = [], None
    for y in range(y0, y1 + 1):
        full = y < y1 and count(x0, y, x1, y + 1, colour, 2) >= min_pixels
        if full and start is None:
            start = y
        elif not full and start is not None:
            found.append((start, y))
            start = None
    return found

def ink_width(x0, y0, x1, y1, colour, tolerance):
    columns = [x for y in range(y0, y1) for x in range(x0, x1) if near(at(x, y), colour, tolerance)]
    return max(columns) - min(columns) + 1 if columns else 0

# The theme's colours (src/gui/style.hpp).
sidebar = (41, 61, 45)
panel = (248, 241, 222)
card = (255, 251, 240)
heading = (41, 61, 45)
primary = (74, 99, 73)
white = (255, 255, 255)

if mode == "drawn":
    sys.exit(0 if at(10, 10) == sidebar and at(600, 630) == panel else 1)
if mode == "button":
    # The first band of the primary fill below the page's heading, in the left card.
    for top, bottom in bands(240, 300, 605, 640, primary, 100):
        xs = [x for y in range(top, bottom) for x in range(240, 605) if at(x, y) == primary]
        print((min(xs) + max(xs)) // 2, (top + bottom) // 2)
        sys.exit(0)
    sys.exit(1)
if mode == "typed":
    # The typed name and the password's stars are drawn in the dark text colour; the
    # placeholders are light grey.
    for top, bottom in zip(numbers[0::2], numbers[1::2]):
        if count(240, top, 975, bottom, (0, 0, 0), 100) < 40:
            sys.exit(1)
    sys.exit(0)
title_width, nav_width = numbers

failures = []
def expect(ok, what):
    if not ok:
        failures.append(what)

# The side panel fills the left 230 points; the central panel and its card the rest.
expect(count(0, 0, 228, 640, sidebar) > 228 * 640 * 8 // 10, "the dark side panel")
expect(count(232, 0, 262, 640, panel) == 30 * 640, "the light margin of the central panel")
expect(count(240, 100, 975, 500, card) > 120000, "the sign-in card")
fields = bands(240, 100, 975, 500, white, 300)
expect(len(fields) == 2, f"the name and password fields (found {len(fields)})")
buttons = bands(240, 100, 975, 500, primary, 100)
expect(len(buttons) == 1, f"the sign-in button (found {len(buttons)})")
# The Cyrillic texts are drawn with their own glyphs: the ink is as wide as the same text
# drawn through the same font by ImageMagick (a missing-glyph box is narrower).
title = ink_width(240, 20, 975, 80, heading, 60)
expect(abs(title - title_width) <= title_width * 0.04,
       f"the heading's width {title}, drawn by ImageMagick {title_width}")
nav = ink_width(22, 135, 208, 168, panel, 60)
expect(abs(nav - nav_width) <= nav_width * 0.06,
       f"the home link's width {nav}, drawn by ImageMagick {nav_width}")
# The side panel's texts are there: the brand, the links, the signed-out status.
expect(count(0, 0, 228, 640, panel, 60) > 500, "the side panel's light texts")
if failures:
    sys.exit("the home page lacks: " + "; ".join(failures))
for top, bottom in fields:
    print(top, bottom)
EOF
}

# The width of `text` drawn by ImageMagick through the same font file, at the size the
# window's font atlas uses: its pixel size covers DejaVu Sans's ascent and descent.
reference_width() {
    local size
    size="$(python3 -c "print($2 / ((1901 + 483) / 2048))")"
    convert -density 72 -font "$fonts/$1" -pointsize "$size" "label:$3" -trim -format %w info:
}
title_width="$(reference_width DejaVuSans-Bold.ttf 31 'Добро пожаловать')"
nav_width="$(reference_width DejaVuSans.ttf 15 '⌂   Главная')"

drawn=
for ((end = SECONDS + 120; SECONDS < end; )); do
    x import -window root "$shot"
    if check "$shot" drawn; then
        drawn=1
        break
    fi
    kill -0 "$program" 2>/dev/null || fail "quorvale.exe ended before drawing: $(cat "$log")"
    sleep 0.2
done
[ -n "$drawn" ] || fail "the window was not drawn within 120 s; last screenshot: $shot"
echo "wine window test ($name): inner area $size at $origin_x,$origin_y; screenshot $shot"
[ "$size" = "$inner_expected" ] ||
    fail "at $dpi dpi the window's inner area is $size pixels, not $inner_expected (980x640 points)"

# A point of the window's inner area, in points, to the screen.
click_at() {
    x xdotool mousemove --sync $((origin_x + $1 * dpi / 96)) $((origin_y + $2 * dpi / 96)) click 1
}
# Waits until the program has ended, and expects status 0.
expect_normal_end() {
    wait_for_end 30
    [ -n "$status" ] || fail "quorvale.exe still runs 30 s after its window was closed"
    [ "$status" = 0 ] ||
        fail "quorvale.exe ended with status $status after its window was closed: $(cat "$log")"
}

if [ "$mode" = file-dialog ]; then
    # The side panel's second link, the skin page (as the Linux window test clicks it).
    click_at 100 203
    page_shot="$shots/$name-skin-page.png"
    button=
    for ((end = SECONDS + 60; SECONDS < end; )); do
        x import -window root "$page_shot"
        button="$(check "$page_shot" button)" && break
        button=
        sleep 0.2
    done
    [ -n "$button" ] || fail "no skin page with its choose button within 60 s: $page_shot"
    read -r button_x button_y <<<"$button"
    before="$(named_windows)"
    # The button stays disabled while the appearance load runs: pressed again until the
    # dialog shows.
    dialog=
    end=$((SECONDS + 90))
    while [ -z "$dialog" ] && [ "$SECONDS" -lt "$end" ]; do
        click_at "$button_x" "$button_y"
        for ((wait_end = SECONDS + 5; SECONDS < wait_end; )); do
            dialog="$(comm -13 <(echo "$before") <(named_windows) | head -n 1)"
            [ -n "$dialog" ] && break
            kill -0 "$program" 2>/dev/null || fail "quorvale.exe ended: $(cat "$log")"
            sleep 0.2
        done
    done
    [ -n "$dialog" ] || fail "no file dialog within 90 s of pressing the skin page's button"
    # Drawn a moment after it maps.
    sleep 1
    x import -window root "$shot"
    geometry="$(x xwininfo -id "$dialog")"
    dialog_x="$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$geometry")"
    dialog_y="$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$geometry")"
    dialog_width="$(sed -n 's/^ *Width: *//p' <<<"$geometry")"
    dialog_height="$(sed -n 's/^ *Height: *//p' <<<"$geometry")"
    echo "wine window test ($name): file dialog \"$(x xdotool getwindowname "$dialog")\"" \
        "${dialog_width}x$dialog_height at $dialog_x,$dialog_y; screenshot $shot"
    # Common controls 6 is Wine's side-by-side assembly of comctl32, the old controls are
    # system32's. Some of Wine's own libraries ask for the assembly themselves, so the
    # program's part shows in system32's never being taken.
    # (The trace doubles each backslash of a path.)
    comctl32="$(grep -i 'Loaded L"[^"]*[\]comctl32\.dll"' "$log" || true)"
    if ! grep -qi '[\]winsxs[\]*[^"\]*common-controls[^"\]*[\]*comctl32\.dll"' <<<"$comctl32" ||
        grep -qi '[\]system32[\]*comctl32\.dll"' <<<"$comctl32"; then
        fail "the program does not use comctl32 6 only: $comctl32"
    fi
    # Themed push buttons (Wine's light theme) are white with a thin border, the default
    # one (Open) framed in the theme's blue; classic ones are grey with a 3D bevel, dark
    # grey below and to the right, and nothing in the dialog's client area has that blue.
    # Below the title bar, which Wine draws in a blue of its own either way.
    themed="$(convert "$shot" -crop "${dialog_width}x$((dialog_height - 30))+$dialog_x+$((dialog_y + 30))" \
        +repage -depth 8 txt:- | grep -ci '#3096FA' || true)"
    [ "$themed" -ge 100 ] ||
        fail "the dialog's buttons have the classic look (pixels of the theme's button blue: $themed): $shot"
    echo "wine window test ($name): comctl32 6 loaded, the dialog's default button drawn by" \
        "the theme ($themed pixels of its blue)"
    # Cancelled: nothing happens, and the window closes normally.
    x xdotool key Escape
    for ((end = SECONDS + 30; SECONDS < end; )); do
        [ -z "$(comm -13 <(echo "$before") <(named_windows))" ] && break
        sleep 0.2
    done
    [ -z "$(comm -13 <(echo "$before") <(named_windows))" ] || fail "the file dialog did not close"
    x xdotool key alt+F4
    expect_normal_end
    echo "wine window test ($name): the dialog was cancelled, closing the window ended the program"
    exit 0
fi

fields="$(check "$shot" page "$title_width" "$nav_width")"
read -r name_top name_bottom password_top password_bottom <<<"$(echo $fields)"

# Typing: the name, then the password (shown as stars). Nothing is sent: the sign-in button
# is not pressed.
click() {
    x xdotool mousemove --sync $((origin_x + 600 * dpi / 96)) \
        $((origin_y + ($1 + $2) * dpi / 192)) click 1
}
click "$name_top" "$name_bottom"
x xdotool type --delay 20 wrenfield
click "$password_top" "$password_bottom"
x xdotool type --delay 20 secretpass12
typed=
for ((end = SECONDS + 60; SECONDS < end; )); do
    x import -window root "$typed_shot"
    if check "$typed_shot" typed "$name_top" "$name_bottom" "$password_top" "$password_bottom"; then
        typed=1
        break
    fi
    sleep 0.2
done
[ -n "$typed" ] || fail "the typed name and password did not show within 60 s: $typed_shot"

# Closing the window ends the program normally.
x xdotool key alt+F4
expect_normal_end
echo "wine window test ($name): the home page is drawn, the form takes typed text, closing" \
    "the window ended the program"
