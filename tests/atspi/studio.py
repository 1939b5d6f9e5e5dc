"""Drives the real studio window as a screen reader does: through AT-SPI, by accessible names and
actions, typing with xdotool into the focused field. Used by the journeys beside this file, which
run inside dbus-run-session and Xvfb (see CMakeLists.txt)."""

import json
import os
import shutil
import subprocess
import tempfile
import time

import pyatspi


class JourneyFailure(AssertionError):
    pass


def wait_until(condition, timeout=20.0, what="the condition"):
    end = time.time() + timeout
    while time.time() < end:
        try:
            value = condition()
        except Exception:  # the tree changes under us while pages move
            value = None
        if value:
            return value
        time.sleep(0.2)
    raise JourneyFailure(f"timed out waiting for {what}")


class Studio:
    """The studio started in a home of its own, in English, with AT-SPI on. Its open and save panels
    are the studio's own (Qt's generic theme shows none, as under a bare X server) unless `desktop_panels` lets the studio
    look for the desktop's."""

    def __init__(self, program, language="en", files=(), desktop_panels=False, home=None):
        """`home` is the home of an earlier studio, to start again where it stopped."""
        again = home is not None
        self.home = home if again else tempfile.mkdtemp(prefix="reelwick-atspi-")
        self.data = os.path.join(self.home, "data")
        env = dict(os.environ)
        env.update({
            "HOME": self.home,
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_QPA_PLATFORM": "xcb",
            "XDG_DATA_HOME": self.data,
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "TMPDIR": os.path.join(self.home, "tmp"),
            "LANG": "en_US.UTF-8",
            "LC_ALL": "en_US.UTF-8",
            "LANGUAGE": language,
            "GST_PLUGIN_FEATURE_RANK": "openalsink:NONE",
        })
        if desktop_panels:
            env.pop("QT_QPA_PLATFORMTHEME", None)
        else:
            env["QT_QPA_PLATFORMTHEME"] = "generic"
        os.makedirs(env["TMPDIR"], exist_ok=again)
        support = os.path.join(self.data, "Reelwick", "Reelwick Studio")
        if not again:
            os.makedirs(support)
            # Where KDE's wallet is installed (Kdenlive brings it), its first-use wizard would open
            # over the studio when the relay key is read; this home has no wallet, as a bare
            # desktop has no secret service.
            os.makedirs(env["XDG_CONFIG_HOME"], exist_ok=True)
            with open(os.path.join(env["XDG_CONFIG_HOME"], "kwalletrc"), "w") as wallet:
                wallet.write("[Wallet]\nEnabled=false\nFirst Use=false\n")
            with open(os.path.join(support, "profile.json"), "w") as profile:
                json.dump({"id": "0" * 32, "language": language, "name": ""}, profile)
        self.log = open(os.environ.get("STUDIO_LOG", os.path.join(self.home, "studio.log")), "a")
        self.program, self.env = program, env
        self.process = subprocess.Popen([program, *files], env=env, stdout=self.log, stderr=subprocess.STDOUT)
        self.app = wait_until(self._find_app, 60, "the studio on the accessibility bus")

    def support(self, *parts):
        return os.path.join(self.data, "Reelwick", "Reelwick Studio", *parts)

    def _find_app(self):
        # On a loaded machine the accessibility registry may still be starting: asked again, not failed.
        try:
            desktop = pyatspi.Registry.getDesktop(0)
            apps = list(desktop)
        except Exception:
            return None
        for app in apps:
            if app is not None and app.name == "Reelwick Studio":
                try:
                    if app.get_process_id() != self.process.pid:
                        continue
                except Exception:
                    pass
                return app
        return None

    def start_again(self, files):
        """Starts the program a second time, as the file manager does with more files while the studio
        runs; that start hands them over and ends. Returns its exit status."""
        return subprocess.run([self.program, *files], env=self.env, stdout=self.log, stderr=subprocess.STDOUT,
                              timeout=60).returncode

    def close(self, keep_home=False):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(60)
            except subprocess.TimeoutExpired:
                self.process.kill()
        self.log.close()
        if not keep_home:
            shutil.rmtree(self.home, ignore_errors=True)

    def kill(self):
        """Ends the studio at once, as a crash or kill -9 would; its home stays."""
        self.process.kill()
        self.process.wait(30)
        self.log.close()

    # ---- finding

    def _search(self, node, role, name, showing):
        for child in node:
            if child is None:
                continue
            try:
                if child.getRoleName() == role and (name is None or child.name == name):
                    if not showing or child.getState().contains(pyatspi.STATE_SHOWING):
                        return child
            except Exception:
                continue
            found = self._search(child, role, name, showing)
            if found is not None:
                return found
        return None

    def _fresh_search(self, role, name):
        # Popups and sheets join the window's children later than the bus's cache knows.
        self.app.clear_cache()
        return self._search(self.app, role, name, True)

    def find(self, role, name=None, timeout=20.0):
        """The first showing control of that role and accessible name."""
        return wait_until(lambda: self._fresh_search(role, name), timeout, f"{role} '{name}'")

    def names(self, role):
        found = []

        def walk(node):
            for child in node:
                if child is None:
                    continue
                try:
                    if child.getRoleName() == role and child.getState().contains(pyatspi.STATE_SHOWING):
                        found.append(child.name)
                except Exception:
                    pass
                walk(child)

        walk(self.app)
        return found

    # ---- acting

    @staticmethod
    def act(node, action):
        actions = node.queryAction()
        for i in range(actions.nActions):
            if actions.getName(i) == action:
                actions.doAction(i)
                return
        raise JourneyFailure(f"'{node.name}' has no {action} action")

    def press(self, role, name, timeout=20.0):
        self.act(self.find(role, name, timeout), "Press")

    def press_until(self, role, name, shown_role, shown_name, attempts=3):
        """Presses a control until what it opens shows, and returns that. A press that comes while the
        screen is still busy (a project still opening) does nothing, so a person would press again."""
        for attempt in range(attempts):
            self.press(role, name)
            try:
                return self.find(shown_role, shown_name)
            except JourneyFailure:
                if attempt == attempts - 1:
                    raise

    def type_into(self, role, name, text):
        """Focuses the field through its SetFocus action, then types as a keyboard would."""
        field = self.find(role, name)
        self.act(field, "SetFocus")
        wait_until(lambda: field.getState().contains(pyatspi.STATE_FOCUSED), 10, f"focus in '{name}'")
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+a", "BackSpace"], check=True)
        subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)

    @staticmethod
    def key(*keys):
        subprocess.run(["xdotool", "key", *keys], check=True)

    def save_as(self, name, title="Save", field="File name", button="Save"):
        """Answers the studio's save panel, which opens in the home folder: the name typed into its
        file name field, then its Save button."""
        dialog = self.find("dialog", title)
        entry = wait_until(lambda: self._search(dialog, "text", field, True), 10, "the panel's name field")
        self.act(entry, "SetFocus")
        wait_until(lambda: entry.getState().contains(pyatspi.STATE_FOCUSED), 10, "focus in the name field")
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+a", "BackSpace"], check=True)
        subprocess.run(["xdotool", "type", "--delay", "20", name], check=True)
        self.act(self._search(dialog, "push button", button, True), "Press")
        return os.path.join(self.home, name)
