"""Journeys through the studio as a screen reader user makes them: every control is found by its
accessible name and used through its AT-SPI action, text is typed into focused fields, and what the
studio writes is checked with real tools (the profile and library files, ffprobe).

usage: journeys.py STUDIO CONVERT JOURNEY     (run inside dbus-run-session and Xvfb)"""

import hashlib
import json
import shutil
import os
import subprocess
import sys
import tempfile
import zipfile
import time
import re

import pyatspi
from studio import JourneyFailure, Studio, wait_until


def probe_duration(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "json", path],
                         capture_output=True, text=True, check=True).stdout
    return float(json.loads(out)["format"]["duration"])


def make_clip(path, picture, seconds):
    """An H.264 video of an ffmpeg test source (`picture`, with its size and rate) and a tone."""
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", f"{picture}:duration={seconds}",
                    "-f", "lavfi", "-i", f"sine=frequency=440:duration={seconds}", "-c:v", "libx264",
                    "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path], check=True)
    return path


def pack_native(convert, folder, xml_name, xml, package_name):
    """A .reelwick made with the studio's own converter from Final Cut Pro 7 XML naming media in `folder`."""
    with open(os.path.join(folder, xml_name), "w") as out:
        out.write(xml)
    package = os.path.join(folder, package_name)
    subprocess.run([convert, "pack", os.path.join(folder, xml_name), "--media", folder, "--to", "native", package],
                   check=True)
    return package


def make_project(convert, folder, seconds=3, picture="testsrc"):
    """A .reelwick of one video (3 seconds of ffmpeg's test picture unless asked) cut into two shots
    at 1 s, made with the studio's own converter."""
    make_clip(os.path.join(folder, "clip.mp4"), f"{picture}=size=320x240:rate=25", seconds)
    frames = seconds * 25
    file_element = ('<file id="f1"><name>clip.mp4</name><pathurl>clip.mp4</pathurl><rate><timebase>25</timebase></rate>'
                    f'<duration>{frames}</duration><media><video><samplecharacteristics><width>320</width>'
                    '<height>240</height></samplecharacteristics></video></media></file>')
    xml = ('<?xml version="1.0"?><xmeml version="4"><sequence><name>Journey</name><rate><timebase>25</timebase></rate>'
           '<media><video><track>'
           f'<clipitem><start>0</start><end>25</end><in>0</in><out>25</out>{file_element}</clipitem>'
           f'<clipitem><start>25</start><end>{frames}</end><in>25</in><out>{frames}</out><file id="f1"/></clipitem>'
           '</track></video></media></sequence></xmeml>')
    return pack_native(convert, folder, "cut.xml", xml, "Journey.reelwick")


def library_projects(studio):
    projects = studio.support("projects")
    found = []
    for name in sorted(os.listdir(projects)) if os.path.isdir(projects) else []:
        manifest = os.path.join(projects, name, "Reelwick.json")
        if os.path.exists(manifest):
            with open(manifest) as text:
                found.append((os.path.join(projects, name), json.load(text)))
    return found


def journey_profile(studio_program, convert, work):
    """Home → profile: a name typed, the language chosen in its drop-down, saved; the studio speaks German."""
    studio = Studio(studio_program)
    try:
        studio.press("push button", "Account")
        studio.type_into("text", "Profile name", "Ana Journey")
        studio.press("combo box", "Interface language")
        studio.press("list item", "Deutsch")
        studio.press("push button", "Save")
        studio.find("push button", "Video öffnen")  # home, in German
        with open(studio.support("profile.json")) as stored:
            profile = json.load(stored)
        if profile.get("name") != "Ana Journey" or profile.get("language") != "de":
            raise JourneyFailure(f"the profile holds {profile}")
    finally:
        studio.close()


def journey_project(studio_program, convert, work):
    """A project from the desktop: a shot muted, then the movie editor: a clip duplicated, a colour
    preset chosen and brightened with the slider, applied; the library keeps all of it."""
    package = make_project(convert, work)
    studio = Studio(studio_program, files=[package])
    try:
        studio.press("list item", "clip.mp4, 1.00 – 3.00 s")
        # The timeline as a screen reader meets it: its lane, its ruler a frame on, the lane hidden
        # and brought back with Undo.
        studio.find("table row header", "Video · 1")
        ruler = studio.find("slider", "Time ruler")
        studio.act(ruler, "Increase")
        wait_until(lambda: ruler.description == "00:00:00:01", 10, "the playhead a frame on")
        studio.press("push button", "Hide track")
        studio.find("push button", "Show track")
        studio.press("push button", "Undo")
        studio.find("push button", "Hide track")
        muted_before = "Unmute" in studio.names("push button")
        studio.press("push button", "Unmute" if muted_before else "Mute")
        studio.press("push button", "Editor")
        studio.press("push button", "Clip 2")
        studio.press("push button", "Duplicate")
        studio.act(studio.find("check box", "Filters"), "Toggle")
        studio.press("check box", "Cool")
        brightness = studio.find("slider", "Brightness")
        for _ in range(5):
            studio.act(brightness, "Increase")
        studio.press("push button", "Apply")
        studio.find("push button", "Editor", timeout=30)  # back on the project screen
        studio.press("push button", "Back")
        studio.find("push button", "Open video", timeout=30)
        projects = wait_until(lambda: library_projects(studio), 30, "the project in the library")
        folder, manifest = projects[0]
        clips = [clip for track in manifest["tracks"] for clip in track["clips"]]
        if len(clips) != 3:
            raise JourneyFailure(f"the library holds {len(clips)} shots, not 3")
        if not any(clip["volume"] == (1.0 if muted_before else 0.0) for clip in clips):
            raise JourneyFailure(f"the mute is not kept: {[clip['volume'] for clip in clips]}")
        light, _, _, warmth = manifest["grade"]
        if light <= 0 or warmth >= 0:
            raise JourneyFailure(f"the cool, brightened grade is not kept: {manifest['grade']}")
        media = os.listdir(os.path.join(folder, "Media"))
        if len(media) != 1 or abs(probe_duration(os.path.join(folder, "Media", media[0])) - 3.0) > 0.1:
            raise JourneyFailure(f"the library's media are {media}")
    finally:
        studio.close()


def with_grade(package, grade):
    """The package with its picture graded: [light, contrast, saturation, warmth]."""
    graded = package.replace(".reelwick", "-graded.reelwick")
    with zipfile.ZipFile(package) as source, zipfile.ZipFile(graded, "w") as target:
        for entry in source.infolist():
            data = source.read(entry.filename)
            if entry.filename == "Reelwick.json":
                manifest = json.loads(data)
                manifest["grade"] = grade
                data = json.dumps(manifest).encode()
            target.writestr(entry, data)
    return graded


def timecode_frame(text):
    """The frame number of an HH:MM:SS:FF timecode at 25 frames per second."""
    hours, minutes, seconds, frames = (int(part) for part in text.split(":"))
    return ((hours * 60 + minutes) * 60 + seconds) * 25 + frames


def psnr(first, second):
    """ffmpeg's peak signal to noise ratio of two pictures of one size, in dB, at a quarter of their
    size: how the screen and FFmpeg scale fine detail (the test picture's noise) differs, the picture
    does not."""
    quarter = "[0]scale=iw/4:ih/4:flags=area[a];[1]scale=iw/4:ih/4:flags=area[b];[a][b]psnr"
    out = subprocess.run(["ffmpeg", "-hide_banner", "-i", first, "-i", second, "-lavfi", quarter, "-f", "null", "-"],
                         capture_output=True, text=True).stderr
    found = re.search(r"average:(\S+)", out)
    if not found:
        raise JourneyFailure(f"no PSNR in: {out[-300:]}")
    return float("inf") if found.group(1) == "inf" else float(found.group(1))


def frame_colour(video, seconds):
    """The colour in the middle of a video's frame at `seconds`, as three bytes."""
    return list(subprocess.run(["ffmpeg", "-v", "error", "-ss", str(seconds), "-i", video, "-frames:v", "1",
                                "-vf", "crop=2:2:(iw-2)/2:(ih-2)/2,scale=1:1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                               capture_output=True, check=True).stdout)


def journey_play(studio_program, convert, work):
    """Space plays the whole cut and Space pauses it: the playhead has moved about as long as it
    played, and the viewer shows the frame the render has there, graded as the render grades it."""
    package = with_grade(make_project(convert, work, seconds=6, picture="testsrc2"), [0.1, 0.25, -0.3, 0.2])
    rendered = os.path.join(work, "render.mkv")
    subprocess.run([convert, "render", package, rendered, "--format", "ffv1"], check=True, capture_output=True)
    studio = Studio(studio_program, files=[package])
    try:
        ruler = studio.find("slider", "Time ruler")
        # A person presses Space once the viewer can play, when its Watch button can be pressed.
        watch = studio.find("push button", "Watch")
        wait_until(lambda: watch.getState().contains(pyatspi.STATE_ENABLED), 20, "the viewer ready to play")
        # A click on the ruler's start puts the playhead there and the keyboard on the timeline.
        bounds = ruler.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        subprocess.run(["xdotool", "mousemove", str(bounds.x + 1), str(bounds.y + bounds.height // 2), "click", "1"],
                       check=True)
        wait_until(lambda: ruler.description == "00:00:00:00", 10, "the playhead at the start")
        pause()
        studio.key("space")
        started = time.time()
        studio.find("push button", "Pause", timeout=10)
        time.sleep(max(0.0, 3.0 - (time.time() - started)))
        studio.key("space")
        studio.find("push button", "Watch", timeout=10)
        played = timecode_frame(ruler.description) / 25
        if not 2.4 <= played <= 3.8:
            raise JourneyFailure(f"the playhead is at {played} s after about 3 s of playing")
        time.sleep(1.0)  # the paused picture settles
        frame = timecode_frame(ruler.description)
        extents = studio.find("image", "Viewer").queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        # The picture fills the middle of the viewer at the cut's shape, which the render has too.
        size = json.loads(subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of", "json",
                                          rendered], capture_output=True, text=True, check=True).stdout)["streams"][0]
        height = extents.height - 16
        width = height * size["width"] // size["height"]
        if width > extents.width - 16:
            width = extents.width - 16
            height = width * size["height"] // size["width"]
        width, height = width - width % 2 - 8, height - height % 2 - 8
        left = extents.x + (extents.width - width) // 2
        top = extents.y + (extents.height - height) // 2
        shown = os.path.join(work, "viewer.png")
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-video_size", f"{width}x{height}", "-i",
                        f"{os.environ['DISPLAY']}+{left},{top}", "-frames:v", "1", shown], check=True)
        def render_frame(n):
            """The render's frame n, cut by the same 4 pixels on each side, at the viewer's size."""
            picture = os.path.join(work, f"render-{n}.png")
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", rendered, "-vf",
                            f"select=eq(n\\,{n}),scale={width + 8}:{height + 8},crop={width}:{height}",
                            "-frames:v", "1", picture], check=True)
            return picture
        qualities = {n: psnr(shown, render_frame(n)) for n in (frame - 2, frame, frame + 2)}
        print(f"viewer against the render's frames: {qualities}")
        if qualities[frame] < 30 or max(qualities, key=qualities.get) != frame:
            raise JourneyFailure(f"the viewer does not show the render's frame {frame}: {qualities}")
    finally:
        studio.close()


def journey_render(studio_program, convert, work):
    """The render dialog from the project screen: the quality switched, exported under a typed name;
    ffprobe reads the video it wrote."""
    package = make_project(convert, work)
    studio = Studio(studio_program, files=[package])
    try:
        studio.find("list item", "clip.mp4, 1.00 – 3.00 s", timeout=60)
        quality = studio.press_until("push button", "Render and Export…", "check box", "Higher quality")
        studio.act(quality, "Toggle")
        studio.press("push button", "Export")
        target = studio.save_as("Journey.mp4")
        wait_until(lambda: os.path.exists(target) and "Editor" in studio.names("push button"), 120,
                   "the rendered video and the project screen")
        duration = probe_duration(target)
        if abs(duration - 3.0) > 0.1:
            raise JourneyFailure(f"the render lasts {duration} s, not 3")
    finally:
        studio.close()


def in_chooser(matches):
    """The first control of the portal's GTK file chooser (on the same accessibility bus) that matches."""
    def search(node, depth=0):
        for child in node:
            if child is None or depth > 30:
                continue
            try:
                if matches(child):
                    return child
            except Exception:
                pass
            found = search(child, depth + 1)
            if found is not None:
                return found
        return None

    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "xdg-desktop-portal-gtk":
            app.clear_cache()
            found = search(app)
            if found is not None:
                return found
    return None


def portal_chooser():
    """The window of the portal's GTK file chooser, if one shows."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "xdg-desktop-portal-gtk"],
                           capture_output=True, text=True).stdout.split()
    return found[-1] if found else None


def answer_portal(studio, path, button, location_key="ctrl+l"):
    """Types `path` into the desktop's file chooser as a person would and presses `button` until the
    chooser closes."""
    window = wait_until(portal_chooser, 30, "the desktop's file chooser")
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
    if location_key:
        studio.key(location_key)
    else:
        studio.key("ctrl+a", "BackSpace")
    subprocess.run(["xdotool", "type", "--delay", "20", path], check=True)
    # The chooser completes names as they are typed: its button only once the field holds the whole path.
    wait_until(lambda: in_chooser(lambda c: c.getRoleName() == "text" and c.queryText().getText(0, -1) == path),
               20, "the path in the chooser's field")
    pressed = wait_until(lambda: in_chooser(lambda c: c.getRoleName() == "push button" and c.name == button),
                         20, f"the chooser's {button} button")
    # GTK checks the typed path before it answers; a button pressed while it still looks (on a busy
    # machine) can go unheard, so it is pressed again until the chooser closes, as a person would.
    for attempt in range(5):
        studio.act(pressed, "click")
        try:
            wait_until(lambda: portal_chooser() is None, 10, "the chooser to close")
            break
        except JourneyFailure:
            if attempt == 4:
                raise


def journey_portal(studio_program, convert, work):
    """Open project → Choose file, on a desktop with the XDG desktop portal: the desktop's own file
    chooser (GTK's, through the portal) opens, a path is typed into it, and the project opens."""
    package = make_project(convert, work)
    monitor_log = os.path.join(work, "portal.log")
    with open(monitor_log, "w") as log:
        monitor = subprocess.Popen(["dbus-monitor", "interface='org.freedesktop.portal.FileChooser'",
                                    "interface='org.freedesktop.portal.Request'"],
                                   stdout=log, stderr=subprocess.DEVNULL)
    studio = Studio(studio_program, desktop_panels=True)
    try:
        studio.press("push button", "Open project")
        studio.press("push button", "Choose file")
        answer_portal(studio, package, "Select")
        studio.find("list item", "clip.mp4, 1.00 – 3.00 s", timeout=60)
        with open(monitor_log) as log:
            request = log.read()
        if "member=OpenFile" not in request or '"*.reelwick"' not in request:
            raise JourneyFailure("the portal saw no open request for project files:\n" + request[:2000])
        if "member=Response" not in request or f'"file://{package}"' not in request:
            raise JourneyFailure("the portal's answer did not carry the chosen file:\n" + request[-2000:])
    finally:
        studio.close()
        monitor.terminate()


def named_controls(node, roles=("push button", "text", "list item", "check box", "combo box")):
    """The (role, name) of every showing control under a node."""
    found = []
    for child in node:
        if child is None:
            continue
        try:
            if child.getRoleName() in roles and child.getState().contains(pyatspi.STATE_SHOWING):
                found.append((child.getRoleName(), child.name))
        except Exception:
            continue
        found.extend(named_controls(child, roles))
    return found


def journey_fallback_panel(studio_program, convert, work):
    """Where the desktop has no file chooser, the studio's own panel, in Russian and then Chinese, as a
    screen reader user meets it: every control named in the language, Esc cancels, a typed path opens
    a project, two videos chosen in the list make a new one (Russian); Back takes the panel with its
    page, a folder typed into the folder field, the list walked with the arrows and Enter (Chinese); then a
    save into a folder made in the panel, and a second one that asks before it replaces, checked with
    zipfile and ffprobe."""
    package = make_project(convert, work)
    studio = Studio(studio_program, language="ru")
    try:
        # The open screen shows the panel at once.
        studio.press("push button", "Открыть проект")
        panel = studio.find("dialog", "Открыть")
        controls = named_controls(panel)
        unnamed = [role for role, name in controls if not name.strip()]
        if unnamed:
            raise JourneyFailure(f"controls of the panel without a name: {unnamed}")
        for role, name in [("push button", "Вверх"), ("text", "Папка"), ("text", "Имя файла"),
                           ("list item", "Домашняя папка"), ("list item", "Файловая система"),
                           ("push button", "Отмена"), ("push button", "Открыть")]:
            if (role, name) not in controls:
                raise JourneyFailure(f"the panel has no {role} '{name}': {controls}")
        labels = studio.names("label")
        for label in ("Фильтр", "Имя", "Размер", "Изменён"):
            if label not in labels:
                raise JourneyFailure(f"the panel shows no '{label}': {labels}")
        studio.key("Escape")
        wait_until(lambda: studio._fresh_search("dialog", "Открыть") is None, 10, "Esc to close the panel")
        studio.press("push button", "Выбрать файл")
        studio.type_into("text", "Имя файла", package)
        studio.key("Return")
        studio.find("list item", "clip.mp4, 1,00 – 3,00 с", timeout=60)
        # A new project from two videos: both pressed in the list (each press adds one), then Open.
        shutil.copy(os.path.join(work, "clip.mp4"), os.path.join(work, "clip2.mp4"))
        studio.press("push button", "Назад")
        studio.press("push button", "Новый проект")
        studio.type_into("text", "Папка", work)
        studio.key("Return")
        studio.press("list item", "clip.mp4")
        studio.press("list item", "clip2.mp4")
        studio.press("push button", "Открыть")
        studio.find("list item", "clip.mp4, 0,00 – 3,00 с", timeout=60)
        studio.find("list item", "clip2.mp4, 3,00 – 6,00 с")
    finally:
        studio.close()

    studio = Studio(studio_program, language="zh")
    try:
        # Back, pressed through the screen reader while the panel shows, takes the panel with the page.
        studio.press("push button", "打开项目")
        studio.find("dialog", "打开")
        studio.press("push button", "返回")
        wait_until(lambda: studio._fresh_search("dialog", "打开") is None, 10, "the panel to go with its page")
        studio.press("push button", "打开项目")
        studio.find("dialog", "打开")
        studio.type_into("text", "文件夹", work)
        studio.key("Return")
        # By keyboard: Down from the name field into the list, Down to the project, Enter opens it.
        studio.find("list item", os.path.basename(package))
        studio.type_into("text", "文件名", "")
        studio.key("Down")
        wait_until(lambda: studio.find("list item", "cut.xml").getState().contains(pyatspi.STATE_FOCUSED), 10,
                   "the first row to take the keyboard")
        studio.key("Down")
        wait_until(lambda: studio.find("list item", os.path.basename(package)).getState()
                   .contains(pyatspi.STATE_FOCUSED), 10, "the project's row to take the keyboard")
        studio.key("Return")
        studio.find("list item", "clip.mp4, 1.00 – 3.00 秒", timeout=60)
        # Saved into a folder made in the panel, then again under the same name typed as a path.
        saved = os.path.join(studio.home, "Exports", "Saved")
        for attempt in ("saved", "replaced"):
            reelwick = "Reelwick Studio\n包含全部媒体的单个 .reelwick 文件"
            studio.press_until("push button", "项目另存为…", "list item", reelwick)
            studio.press("list item", reelwick)
            if attempt == "saved":
                studio.press("push button", "新建文件夹")
                studio.type_into("text", "新文件夹名称", "Exports")
                studio.key("Return")
                wait_until(lambda: os.path.isdir(os.path.join(studio.home, "Exports")), 10, "the new folder")
                studio.find("text", "文件名")
                studio.save_as("Saved", title="保存", field="文件名", button="保存")
            else:
                studio.save_as("Exports/Saved", title="保存", field="文件名", button="保存")
                # The name is taken now: the panel asks first, naming the file.
                question = "“Saved.reelwick”已存在。要替换它吗？"
                studio.find("label", question)
                first_write = os.stat(saved + ".reelwick").st_mtime_ns
                studio.press("push button", "替换")
            wait_until(lambda: os.path.exists(saved + ".reelwick")
                       and studio._fresh_search("dialog", "保存") is None, 60, "the saved project")
        wait_until(lambda: os.stat(saved + ".reelwick").st_mtime_ns != first_write, 60, "the project replaced")
        with zipfile.ZipFile(saved + ".reelwick") as archive:
            if archive.testzip() is not None:
                raise JourneyFailure("the saved project is a damaged ZIP")
            media = [name for name in archive.namelist() if name.endswith(".mp4")]
            if len(media) != 1:
                raise JourneyFailure(f"the saved project carries {archive.namelist()}")
            carried = os.path.join(work, "carried.mp4")
            with open(carried, "wb") as out:
                out.write(archive.read(media[0]))
        if abs(probe_duration(carried) - 3.0) > 0.1:
            raise JourneyFailure("the carried medium is not the 3 s clip")
    finally:
        studio.close()


def journey_exchange(studio_program, convert, work):
    """An edit decision list from another editor, through the desktop's file chooser: the studio asks
    the rate the list does not say (25 offered first), finds the medium the list names beside it, and
    saves the cut as an OpenTimelineIO bundle that carries it; Python's zipfile and ffprobe read it."""
    make_project(convert, work)  # clip.mp4: 3 s at 25 fps with sound
    clip = os.path.join(work, "clip.mp4")
    edl = os.path.join(work, "Exchange.edl")
    with open(edl, "w") as out:
        out.write("TITLE: Exchange\r\nFCM: NON-DROP FRAME\r\n"
                  "001  CLIP     V     C        00:00:01:00 00:00:02:00 01:00:00:00 01:00:01:00\r\n"
                  "* FROM CLIP NAME: clip.mp4\r\n"
                  "002  CLIP     AA/V  C        00:00:00:00 00:00:01:12 01:00:01:00 01:00:02:12\r\n")
    studio = Studio(studio_program, desktop_panels=True)
    try:
        studio.press("push button", "Open project")
        studio.press("push button", "Choose file")
        answer_portal(studio, edl, "Select")
        offered = studio.find("list item", "25", timeout=60)
        if not offered.getState().contains(pyatspi.STATE_CHECKED):
            raise JourneyFailure("25 fps is not the rate offered first")
        studio.press("list item", "25")
        studio.find("list item", "clip.mp4, 0.00 – 1.00 s", timeout=60)
        studio.find("list item", "clip.mp4, 1.00 – 2.48 s")
        studio.press("push button", "Save Project As…")
        studio.press("list item", "OpenTimelineIO + Media\nOTIO + Media (.otioz)")
        target = os.path.join(work, "Exchange.otioz")
        answer_portal(studio, target, "Save", location_key=None)
        wait_until(lambda: "Project saved." in studio.names("label") or os.path.exists(target), 60, "the bundle")
        wait_until(lambda: os.path.exists(target), 60, "the bundle on disk")
        with zipfile.ZipFile(target) as bundle:
            names = [info.filename for info in bundle.infolist()]
            if names != ["content.otio", "version.txt", "media/1-clip.mp4"]:
                raise JourneyFailure(f"the bundle holds {names}")
            if any(info.compress_type != zipfile.ZIP_STORED for info in bundle.infolist()):
                raise JourneyFailure("the bundle's entries are compressed")
            timeline = json.loads(bundle.read("content.otio"))
            carried = os.path.join(work, "carried.mp4")
            with open(carried, "wb") as out:
                out.write(bundle.read("media/1-clip.mp4"))
        with open(clip, "rb") as original, open(carried, "rb") as copy:
            if original.read() != copy.read():
                raise JourneyFailure("the bundle's medium is not the clip the list named")
        if abs(probe_duration(carried) - 3.0) > 0.1:
            raise JourneyFailure("ffprobe does not read the carried medium as the 3 s clip")
        tracks = timeline["tracks"]["children"]
        kinds = [track["kind"] for track in tracks]
        if kinds != ["Video", "Audio", "Audio"]:
            raise JourneyFailure(f"the bundle's tracks are {kinds}")
        ranges = [(clip["source_range"]["start_time"]["value"], clip["source_range"]["duration"]["value"])
                  for clip in tracks[0]["children"]]
        if ranges != [(25.0, 25.0), (0.0, 37.0)]:
            raise JourneyFailure(f"the picture's shots are {ranges}")
    finally:
        studio.close()


def make_two_colour_project(convert, folder, seconds=2, handle=0, name="Two colours"):
    """A .reelwick of two shots of two seconds each, a red video then a green one, each its own medium
    (`seconds` long, the shot from `handle` seconds into it)."""
    clips = ""
    for index, colour in enumerate(("red", "green")):
        make_clip(os.path.join(folder, f"{colour}.mp4"), f"color=c={colour}:size=320x240:rate=25", seconds)
        clips += (f'<clipitem><start>{index * 50}</start><end>{index * 50 + 50}</end><in>{handle * 25}</in>'
                  f'<out>{handle * 25 + 50}</out><file id="f{index}"><name>{colour}.mp4</name><pathurl>{colour}.mp4'
                  f'</pathurl><rate><timebase>25</timebase></rate><duration>{seconds * 25}</duration><media><video>'
                  '<samplecharacteristics><width>320</width><height>240</height></samplecharacteristics></video>'
                  '</media></file></clipitem>')
    xml = (f'<?xml version="1.0"?><xmeml version="4"><sequence><name>{name}</name><rate><timebase>25</timebase>'
           f'</rate><media><video><track>{clips}</track></video></media></sequence></xmeml>')
    return pack_native(convert, folder, "colours.xml", xml, f"{name}.reelwick")


def stored_project(studio):
    """The one project of the library: how many shots it holds and the files of its Media folder, once
    every medium its manifest names was found there with its size and SHA-256."""
    projects = library_projects(studio)
    if len(projects) != 1:
        raise JourneyFailure(f"the library holds {len(projects)} projects")
    folder, manifest = projects[0]
    for asset in manifest["assets"]:
        path = os.path.join(folder, asset["path"])
        if not os.path.isfile(path):
            raise JourneyFailure(f"the library names {asset['path']}, which is missing")
        with open(path, "rb") as media:
            digest = hashlib.sha256(media.read()).hexdigest()
        if digest != asset["sha256"] or os.path.getsize(path) != asset["bytes"]:
            raise JourneyFailure(f"{asset['path']} is not the file the library names")
    shots = [clip for track in manifest["tracks"] for clip in track["clips"]]
    return len(shots), sorted(os.listdir(os.path.join(folder, "Media")))


def pause():
    """The moment a person takes between two steps: long enough for the autosave."""
    time.sleep(1.0)


def stored_shots_become(studio, count, what):
    return wait_until(lambda: stored_project(studio)[0] == count, 10, what)


def plays_from_the_keyboard(studio, ruler):
    """Space plays and Space pauses, before anything was clicked: the playhead moves on. A person
    presses it once the viewer can play, when its Watch button is there to press."""
    watch = studio.find("push button", "Watch")
    wait_until(lambda: watch.getState().contains(pyatspi.STATE_ENABLED), 20, "the viewer ready to play")
    pause()
    start = ruler.description
    studio.key("space")
    wait_until(lambda: ruler.description != start, 10, "the playhead moving after Space")
    studio.find("push button", "Pause", timeout=10)
    pause()
    studio.key("space")
    studio.find("push button", "Watch", timeout=10)
    studio.key("Home")
    wait_until(lambda: ruler.description == "00:00:00:00", 10, "the playhead back at the start after Home")


def journey_keys(studio_program, convert, work):
    """The project screen takes its keys as soon as it shows: Space plays with only the pointer over
    the window; a shot chosen by its name goes with Delete, comes back with Ctrl+Z, goes again with
    Ctrl+Shift+Z and back with Ctrl+Z, pausing as a person does, so each step is saved. After Ctrl+Q the
    project reopens from the recent list whole, with both media in the library. Then the same steps end
    in a kill -9, and the reopened project still has every medium its saved timeline names. Last, Esc
    goes home and the movie editor takes Space, S and Ctrl+Z as soon as it shows a video."""
    package = make_two_colour_project(convert, work)
    green = "green.mp4, 2.00 – 4.00 s"
    studio = Studio(studio_program, files=[package])
    try:
        ruler = studio.find("slider", "Time ruler")
        extents = ruler.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        subprocess.run(["xdotool", "mousemove", str(extents.x + extents.width // 2), str(extents.y - 80)], check=True)
        stored_shots_become(studio, 2, "the project in the library")
        plays_from_the_keyboard(studio, ruler)
        # A dialog opened and closed with Esc leaves the keys working at once, on the page it came from.
        studio.press("push button", "Save Project As…")
        studio.find("list item", "OpenTimelineIO + Media\nOTIO + Media (.otioz)")
        pause()
        studio.key("Escape")
        wait_until(lambda: studio._fresh_search("list item", "OpenTimelineIO + Media\nOTIO + Media (.otioz)") is None,
                   10, "Esc to close the dialog")
        studio.key("Right")
        wait_until(lambda: ruler.description == "00:00:00:01", 10, "the playhead a frame on after the dialog")

        studio.press("list item", green)
        pause()
        studio.key("Delete")
        wait_until(lambda: green not in studio.names("list item"), 10, "the green shot gone after Delete")
        pause()
        stored_shots_become(studio, 1, "the library without the green shot")
        for keys, shots in (("ctrl+z", 2), ("ctrl+shift+z", 1), ("ctrl+z", 2)):
            studio.key(keys)
            pause()
            stored_shots_become(studio, shots, f"the library with {shots} shots after {keys}")
        studio.find("list item", green)
        studio.key("ctrl+q")
        studio.process.wait(30)
        studio.close(keep_home=True)
        if stored_project(studio)[0] != 2 or len(stored_project(studio)[1]) != 2:
            raise JourneyFailure(f"after quitting the library holds {stored_project(studio)}")

        studio = Studio(studio_program, home=studio.home)
        studio.press("list item", "Two colours")
        studio.find("list item", green, timeout=30)
        studio.find("list item", "red.mp4, 0.00 – 2.00 s")
        ruler = studio.find("slider", "Time ruler")
        plays_from_the_keyboard(studio, ruler)

        # The same steps, ended by a kill -9 before the last one is saved.
        studio.press("list item", green)
        pause()
        studio.key("Delete")
        pause()
        studio.key("ctrl+z")
        pause()
        studio.key("ctrl+shift+z")
        studio.kill()
        shots, media = stored_project(studio)
        studio = Studio(studio_program, home=studio.home)
        studio.press("list item", "Two colours")
        studio.find("list item", "red.mp4, 0.00 – 2.00 s", timeout=30)
        if (green in studio.names("list item")) != (shots == 2):
            raise JourneyFailure(f"the reopened project does not show the {shots} shots its library holds")
        shots_after, media_after = stored_project(studio)
        if shots_after != shots or len(media_after) != shots:
            raise JourneyFailure(f"after the kill and a reopen the library holds {shots_after} shots and {media_after}")
        plays_from_the_keyboard(studio, studio.find("slider", "Time ruler"))

        # Esc goes home; a video opened there in the movie editor takes its keys at once too.
        studio.key("Escape")
        studio.press("push button", "Open video", timeout=30)
        studio.type_into("text", "File name", os.path.join(work, "red.mp4"))
        studio.key("Return")
        watch = studio.find("push button", "Watch", timeout=60)
        wait_until(lambda: watch.getState().contains(pyatspi.STATE_ENABLED), 20, "the movie editor ready to play")
        pause()
        studio.key("space")
        studio.find("push button", "Pause", timeout=10)
        pause()
        studio.key("space")
        studio.find("push button", "Watch", timeout=10)
        studio.key("Left")
        pause()
        studio.key("s")
        wait_until(lambda: "Clip 2 of 2" in studio.names("label"), 10, "S to split the clip in the movie editor")
        pause()
        studio.key("ctrl+z")
        wait_until(lambda: "Clip 1 of 1" in studio.names("label"), 10, "Ctrl+Z to undo the split")
    finally:
        studio.close()


def journey_media(studio_program, convert, work):
    """A new project of a picture and a video picked together in the panel; a voice-over added with
    Ctrl+I at the playhead; played with Space; rendered. ffprobe and ffmpeg read the render: the
    picture for its five seconds, the video after it, the voice under both; the library keeps each
    medium's kind."""
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=0xc03020:size=320x240",
                    "-frames:v", "1", os.path.join(work, "card.png")], check=True)
    make_clip(os.path.join(work, "clip.mp4"), "testsrc=size=320x240:rate=25", 3)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=660:duration=2",
                    "-c:a", "pcm_s16le", os.path.join(work, "voice.wav")], check=True)
    studio = Studio(studio_program)
    try:
        studio.press("push button", "New project")
        studio.find("dialog", "Open")
        studio.type_into("text", "Folder", work)
        studio.key("Return")
        studio.press("list item", "card.png")
        studio.press("list item", "clip.mp4")
        studio.press("push button", "Open")
        studio.find("list item", "card.png, 0.00 – 5.00 s", timeout=60)
        studio.find("list item", "clip.mp4, 5.00 – 8.00 s")
        pause()
        # The keys before any click: Ctrl+I opens the panel for more media.
        studio.key("ctrl+i")
        studio.find("dialog", "Open")
        studio.type_into("text", "Folder", work)
        studio.key("Return")
        studio.press("list item", "voice.wav")
        studio.press("push button", "Open")
        studio.find("list item", "voice.wav, 0.00 – 2.00 s", timeout=60)
        studio.find("table row header", "Audio · 1")
        plays_from_the_keyboard(studio, studio.find("slider", "Time ruler"))
        pause()
        studio.press_until("push button", "Render and Export…", "push button", "Export")
        studio.press("push button", "Export")
        target = studio.save_as("Media.mp4")
        wait_until(lambda: os.path.exists(target) and "Add media" in studio.names("push button"), 120,
                   "the rendered video and the project screen")
        duration = probe_duration(target)
        if abs(duration - 8.0) > 0.1:
            raise JourneyFailure(f"the render lasts {duration} s, not 8")
        for seconds, colour in ((2.5, (0xc0, 0x30, 0x20)),):
            frame = frame_colour(target, seconds)
            if len(frame) != 3 or any(abs(got - want) > 12 for got, want in zip(frame, colour)):
                raise JourneyFailure(f"the picture at {seconds} s is {frame}, not the card's {colour}")
        level = subprocess.run(["ffmpeg", "-v", "info", "-ss", "0.5", "-t", "1", "-i", target, "-af", "volumedetect",
                                "-vn", "-f", "null", "-"], capture_output=True, text=True).stderr
        mean = re.search(r"mean_volume: (-?[0-9.]+) dB", level)
        if not mean or float(mean.group(1)) < -40:
            raise JourneyFailure(f"the voice is not heard under the card: {mean.group(0) if mean else level[-200:]}")
        _, manifest = wait_until(lambda: library_projects(studio), 30, "the project in the library")[0]
        kinds = sorted(asset.get("kind", "video") for asset in manifest["assets"])
        if kinds != ["sound", "still", "video"]:
            raise JourneyFailure(f"the library keeps the kinds {kinds}")
    finally:
        studio.close()


def journey_command_line(studio_program, convert, work):
    """A Kdenlive project given on the command line, in German: it opens with its shots, and the notes
    name what it held that the studio does not (a title, a fade) in German. A second start with an
    OpenTimelineIO file hands it to the running studio, which opens it too. The library keeps the
    losses of the first project by kind."""
    make_clip(os.path.join(work, "clip.mp4"), "testsrc=size=320x240:rate=25", 3)
    with open(os.path.join(work, "cut.kdenlive"), "w") as out:
        out.write("""<?xml version="1.0" encoding="utf-8"?>
<mlt LC_NUMERIC="C" version="7.12.0" title="Schnitt"><profile width="320" height="240" frame_rate_num="25" frame_rate_den="1"/>
<chain id="clip"><property name="resource">clip.mp4</property></chain>
<producer id="title"><property name="mlt_service">kdenlivetitle</property><property name="xmldata">&lt;kdenlivetitle/&gt;</property></producer>
<playlist id="pictures"><entry producer="clip" in="0" out="49"><filter><property name="mlt_service">volume</property>
<property name="kdenlive_id">fadein</property><property name="gain">0</property><property name="end">1</property></filter></entry>
<entry producer="title" in="0" out="24"/></playlist>
<tractor id="main"><track producer="pictures"/></tractor></mlt>""")
    with open(os.path.join(work, "second.otio"), "w") as out:
        json.dump({"OTIO_SCHEMA": "Timeline.1", "name": "Zweiter", "tracks": {"OTIO_SCHEMA": "Stack.1", "children": [
            {"OTIO_SCHEMA": "Track.1", "kind": "Video", "children": [
                {"OTIO_SCHEMA": "Clip.2", "name": "clip.mp4", "active_media_reference_key": "DEFAULT_MEDIA",
                 "source_range": {"OTIO_SCHEMA": "TimeRange.1",
                                  "start_time": {"OTIO_SCHEMA": "RationalTime.1", "rate": 25, "value": 25},
                                  "duration": {"OTIO_SCHEMA": "RationalTime.1", "rate": 25, "value": 25}},
                 "media_references": {"DEFAULT_MEDIA": {"OTIO_SCHEMA": "ExternalReference.1",
                                                        "target_url": "clip.mp4"}}}]}]}}, out)
    studio = Studio(studio_program, language="de", files=[os.path.join(work, "cut.kdenlive")])
    try:
        studio.find("list item", "clip.mp4, 0,00 – 2,00 s", timeout=60)
        studio.find("label", "Titel: 1")
        studio.find("label", "Blenden (der Clip läuft auf seinem eigenen Pegel): 1")
        pause()
        status = studio.start_again([os.path.join(work, "second.otio")])
        if status != 0:
            raise JourneyFailure(f"the second start ended with {status}")
        studio.find("list item", "clip.mp4, 0,00 – 1,00 s", timeout=60)
        projects = wait_until(lambda: [m for _, m in library_projects(studio) if m.get("losses")], 30,
                              "the first project in the library")
        if projects[0]["losses"] != {"title": 1, "fade": 1}:
            raise JourneyFailure(f"the library keeps the losses {projects[0]['losses']}")
        for given in ("cut.kdenlive", "second.otio"):
            if not os.path.exists(os.path.join(work, given)):
                raise JourneyFailure(f"{given}, opened where it lies, was removed")
    finally:
        studio.close()


def journey_dissolve(studio_program, convert, work):
    """A red shot and a green one, each with a second of source beyond their cut: the green one chosen
    by its name, D puts a dissolve on the cut and the Fade out button fades it to black, each said in
    the shot's name and kept by the library; the dissolve's end dragged out to the second red has
    left; played across, the viewer shows the mix; the render is red, then a mix at the cut, then
    green, then black at its end; Ctrl+Z three times takes all of it away again."""
    package = make_two_colour_project(convert, work, seconds=4, handle=1, name="Dissolve")
    green = "green.mp4, 2.00 – 4.00 s"
    studio = Studio(studio_program, files=[package])
    try:
        stored_shots_become(studio, 2, "the project in the library")
        studio.press("list item", green)
        pause()
        studio.key("d")
        studio.find("list item", green + ", dissolve 1.00 s", timeout=10)
        studio.find("push button", "Remove dissolve")
        pause()
        studio.act(studio.find("check box", "Fade out"), "Toggle")
        studio.find("list item", green + ", dissolve 1.00 s, fade out 0.52 s", timeout=10)
        pause()

        def stored_ends():
            _, manifest = library_projects(studio)[0]
            clip = manifest["tracks"][0]["clips"][1]
            return clip.get("transition", {}).get("kind"), clip.get("fadeOut", {}).get("length")
        wait_until(lambda: stored_ends()[0] == "dissolve" and stored_ends()[1], 10, "the library with the dissolve and fade")

        # The dissolve's end, in the lower half of the green box half a second past the cut, dragged
        # to a second past it: red has just that much left.
        box = studio.find("list item", green + ", dissolve 1.00 s, fade out 0.52 s").queryComponent().getExtents(
            pyatspi.DESKTOP_COORDS)
        second = box.width / 2.0
        y = box.y + int(box.height * 0.8)
        start, end = box.x + int(0.52 * second), box.x + int(1.0 * second) + 2
        subprocess.run(["xdotool", "mousemove", str(start), str(y), "mousedown", "1"], check=True)
        for step in range(1, 11):
            subprocess.run(["xdotool", "mousemove", str(start + (end - start) * step // 10), str(y)], check=True)
            time.sleep(0.03)
        subprocess.run(["xdotool", "mouseup", "1"], check=True)
        longer = green + ", dissolve 1.48 s, fade out 0.52 s"
        studio.find("list item", longer, timeout=10)
        pause()

        # Played from the start across the dissolve, then back to a frame inside it: the viewer shows
        # red and green mixed.
        ruler = studio.find("slider", "Time ruler")
        studio.key("Home")
        plays_past = lambda: timecode_frame(ruler.description) > 80
        studio.key("space")
        wait_until(plays_past, 20, "the playhead past the dissolve")
        studio.key("space")
        studio.find("push button", "Watch", timeout=10)
        studio.key("Home")
        subprocess.run(["xdotool", "key", "--delay", "40", "--repeat", "56", "Right"], check=True)
        wait_until(lambda: ruler.description == "00:00:02:06", 20, "the playhead inside the dissolve")
        time.sleep(1.0)  # the paused picture settles
        viewer = studio.find("image", "Viewer").queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        middle = subprocess.run(["ffmpeg", "-v", "error", "-f", "x11grab", "-video_size", "2x2", "-i",
                                 f"{os.environ['DISPLAY']}+{viewer.x + viewer.width // 2},{viewer.y + viewer.height // 2}",
                                 "-frames:v", "1", "-vf", "scale=1:1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                                capture_output=True, check=True).stdout
        if len(middle) != 3 or not (90 < middle[0] < 190 and 30 < middle[1] < 100):
            raise JourneyFailure(f"the viewer inside the dissolve shows {list(middle)}, not a mix of red and green")
        pause()

        studio.press_until("push button", "Render and Export…", "push button", "Export")
        studio.press("push button", "Export")
        target = studio.save_as("Dissolve.mp4")
        wait_until(lambda: os.path.exists(target) and "Add media" in studio.names("push button"), 120,
                   "the rendered video and the project screen")
        # Red until the dissolve (1.52 s to 3 s), a mix at the cut, green after it, black at the very end.
        for seconds, colour in ((1.0, (255, 0, 0)), (2.0, (172, 42, 0)), (3.2, (0, 128, 0)), (3.95, (0, 0, 0))):
            got = frame_colour(target, seconds)
            if len(got) != 3 or any(abs(a - b) > 14 for a, b in zip(got, colour)):
                raise JourneyFailure(f"the render at {seconds} s is {got}, not {colour}")

        for keys in ("ctrl+z", "ctrl+z", "ctrl+z"):
            pause()
            studio.key(keys)
        studio.find("list item", green, timeout=10)
        studio.find("push button", "Add dissolve")
        wait_until(lambda: stored_ends() == (None, None), 10, "the library without the dissolve and fade")
    finally:
        studio.close()


JOURNEYS = {"profile": journey_profile, "project": journey_project, "render": journey_render,
            "portal": journey_portal, "fallback-panel": journey_fallback_panel, "play": journey_play,
            "exchange": journey_exchange, "keys": journey_keys, "media": journey_media,
            "command-line": journey_command_line, "dissolve": journey_dissolve}

if __name__ == "__main__":
    program, convert, name = sys.argv[1:4]
    with tempfile.TemporaryDirectory(prefix="reelwick-journey-") as work:
        JOURNEYS[name](program, convert, work)
    print(f"journey {name}: done")
