"""Journeys through the studio as a screen reader user makes them: every control is found by its
accessible name and used through its AT-SPI action, text is typed into focused fields, and what the
studio writes is checked with real tools (the profile and library files, ffprobe).

usage: journeys.py STUDIO CONVERT JOURNEY     (run inside dbus-run-session and Xvfb)"""

import json
import os
import subprocess
import sys
import tempfile

from studio import JourneyFailure, Studio, wait_until


def probe_duration(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "json", path],
                         capture_output=True, text=True, check=True).stdout
    return float(json.loads(out)["format"]["duration"])


def make_project(convert, folder):
    """A .reelwick of one 3-second video cut into two shots, made with the studio's own converter."""
    clip = os.path.join(folder, "clip.mp4")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=3",
                    "-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:v", "libx264", "-preset", "ultrafast",
                    "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", clip], check=True)
    file_element = ('<file id="f1"><name>clip.mp4</name><pathurl>clip.mp4</pathurl><rate><timebase>25</timebase></rate>'
                    '<duration>75</duration><media><video><samplecharacteristics><width>320</width><height>240</height>'
                    '</samplecharacteristics></video></media></file>')
    xml = ('<?xml version="1.0"?><xmeml version="4"><sequence><name>Journey</name><rate><timebase>25</timebase></rate>'
           '<media><video><track>'
           f'<clipitem><start>0</start><end>25</end><in>0</in><out>25</out>{file_element}</clipitem>'
           '<clipitem><start>25</start><end>75</end><in>25</in><out>75</out><file id="f1"/></clipitem>'
           '</track></video></media></sequence></xmeml>')
    with open(os.path.join(folder, "cut.xml"), "w") as out:
        out.write(xml)
    package = os.path.join(folder, "Journey.reelwick")
    subprocess.run([convert, "pack", os.path.join(folder, "cut.xml"), "--media", folder, "--to", "native", package],
                   check=True)
    return package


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


def journey_render(studio_program, convert, work):
    """The render dialog from the project screen: the quality switched, exported under a typed name;
    ffprobe reads the video it wrote."""
    package = make_project(convert, work)
    studio = Studio(studio_program, files=[package])
    try:
        studio.press("push button", "Render and Export…")
        studio.act(studio.find("check box", "Higher quality"), "Toggle")
        studio.press("push button", "Export")
        target = studio.save_as("Journey.mp4")
        wait_until(lambda: os.path.exists(target) and "Editor" in studio.names("push button"), 120,
                   "the rendered video and the project screen")
        duration = probe_duration(target)
        if abs(duration - 3.0) > 0.1:
            raise JourneyFailure(f"the render lasts {duration} s, not 3")
    finally:
        studio.close()


JOURNEYS = {"profile": journey_profile, "project": journey_project, "render": journey_render}

if __name__ == "__main__":
    program, convert, name = sys.argv[1:4]
    with tempfile.TemporaryDirectory(prefix="reelwick-journey-") as work:
        JOURNEYS[name](program, convert, work)
    print(f"journey {name}: done")
