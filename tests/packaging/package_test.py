"""The Debian package as a user and Debian's tools see it: built with CPack from this build tree, its
control fields and contents, the desktop entry, file type, AppStream data, manual pages, completion and
user service validated by the tools made for each, the packaged programs run, and lintian.

usage: package_test.py BUILD_DIR VERSION"""

import glob
import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

BUILD_DIR, VERSION = sys.argv[1], sys.argv[2]
PROGRAMS = ["reelwick-studio", "reelwick-convert", "reelwick-relay"]


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="package-test-")
        built = run(["cpack", "-G", "DEB", "-B", cls.work], cwd=BUILD_DIR)
        if built.returncode != 0:
            raise RuntimeError("cpack failed:\n" + built.stdout + built.stderr)
        debs = glob.glob(os.path.join(cls.work, "*.deb"))
        if len(debs) != 1:
            raise RuntimeError(f"cpack made {debs}, not one package")
        cls.deb = debs[0]
        cls.root = os.path.join(cls.work, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name]).stdout.strip()

    def installed(self, path):
        return os.path.join(self.root, path.lstrip("/"))

    def test_name_version_and_control_fields(self):
        architecture = run(["dpkg", "--print-architecture"]).stdout.strip()
        self.assertEqual(os.path.basename(self.deb), f"reelwick-studio_{VERSION}_{architecture}.deb")
        self.assertEqual(self.field("Package"), "reelwick-studio")
        self.assertEqual(self.field("Version"), VERSION)
        self.assertEqual(self.field("Section"), "video")
        depends = [d.strip().split(" ")[0] for d in self.field("Depends").split(",")]
        # Computed from the binaries, and the run-time pieces no binary names.
        for package in ["libqt6core6", "libqt6quick6", "libavformat59", "libzip4", "libssl3", "libc6",
                        "ffmpeg", "qml6-module-qtquick-controls", "qml6-module-qtmultimedia", "qt6-qpa-plugins"]:
            self.assertIn(package, depends)
        self.assertNotIn("libApp", self.field("Depends"))
        # Files the package owns are not rewritten by maintainer scripts: triggers do the caches' work.
        scripts = run(["dpkg-deb", "-I", self.deb]).stdout
        for script in ["postinst", "postrm", "preinst", "prerm"]:
            self.assertNotIn(f" {script} ", scripts)

    def test_contents(self):
        listed = set(re.findall(r" \./(\S+)$", run(["dpkg-deb", "-c", self.deb]).stdout, re.M))
        expected = [f"usr/bin/{p}" for p in PROGRAMS] + [
            "usr/share/applications/io.reelwick.Studio.desktop",
            "usr/share/mime/packages/io.reelwick.Studio.xml",
            "usr/share/metainfo/io.reelwick.Studio.metainfo.xml",
            "usr/share/icons/hicolor/scalable/apps/io.reelwick.Studio.svg",
            "usr/share/icons/hicolor/scalable/mimetypes/application-x-reelwick-project.svg",
            "usr/share/bash-completion/completions/reelwick-convert",
            "usr/lib/systemd/user/reelwick-relay.service",
            "usr/share/doc/reelwick-studio/copyright",
            "usr/share/doc/reelwick-studio/changelog.gz",
        ] + [f"usr/share/man/man1/{p}.1.gz" for p in PROGRAMS]
        for path in expected:
            self.assertIn(path, listed)
        libraries = [p for p in listed if p.endswith(".so")]
        self.assertEqual(len(libraries), 1, libraries)
        self.assertRegex(libraries[0], r"^usr/lib/[^/]+/reelwick-studio/libApp\.so$")
        # The PNG icons are as large as the folder they are in says.
        sizes = [int(s) for s in re.findall(r"usr/share/icons/hicolor/(\d+)x\d+/apps/io\.reelwick\.Studio\.png",
                                            "\n".join(listed))]
        self.assertEqual(sorted(sizes), [16, 24, 32, 48, 64, 128, 256, 512])
        for size in sizes:
            with open(self.installed(f"/usr/share/icons/hicolor/{size}x{size}/apps/io.reelwick.Studio.png"), "rb") as png:
                header = png.read(24)
            self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
            self.assertEqual(struct.unpack(">II", header[16:24]), (size, size))
        with gzip.open(self.installed("/usr/share/doc/reelwick-studio/changelog.gz"), "rt") as changelog:
            self.assertTrue(changelog.readline().startswith(f"reelwick-studio ({VERSION})"))

    def test_programs_run_from_the_package_and_print_its_version(self):
        for program in PROGRAMS:
            result = run([self.installed(f"/usr/bin/{program}"), "--version"], env={"PATH": "/usr/bin:/bin"})
            self.assertEqual((result.returncode, result.stdout), (0, f"{program} {VERSION}\n"), result.stderr)

    def test_desktop_entry_file_type_and_appstream_validate(self):
        desktop = self.installed("/usr/share/applications/io.reelwick.Studio.desktop")
        checked = run(["desktop-file-validate", desktop])
        self.assertEqual((checked.returncode, checked.stdout + checked.stderr), (0, ""))
        with open(desktop) as entry:
            text = entry.read()
        self.assertIn("Categories=AudioVideo;Video;AudioVideoEditing;\n", text)
        self.assertRegex(text, r"(?m)^MimeType=application/x-reelwick-project;")
        self.assertIn("Exec=reelwick-studio %F\n", text)

        # The file type, compiled by the tool the desktop uses: "*.reelwick" becomes our type.
        mime = os.path.join(self.work, "mime")
        os.makedirs(os.path.join(mime, "packages"))
        shutil.copy(self.installed("/usr/share/mime/packages/io.reelwick.Studio.xml"), os.path.join(mime, "packages"))
        compiled = run(["update-mime-database", "-V", mime])
        self.assertEqual(compiled.returncode, 0, compiled.stderr)
        self.assertNotRegex(compiled.stderr, r"(?i)warning|error|invalid|unknown")
        compiled_files = {name: open(os.path.join(mime, name)).read() for name in ["globs2", "subclasses", "icons"]}
        self.assertIn(":application/x-reelwick-project:*.reelwick", compiled_files["globs2"])
        self.assertIn("application/x-reelwick-project application/zip", compiled_files["subclasses"])
        self.assertIn("application/x-reelwick-project:application-x-reelwick-project", compiled_files["icons"])
        # Every project type the studio opens is one the desktop entry takes; FCP7 XML by its root only.
        for glob in ["*.otio", "*.otioz", "*.edl", "*.mlt", "*.kdenlive", "draft_content.json", "draft_info.json"]:
            self.assertRegex(compiled_files["globs2"], r":" + re.escape(glob) + r"\n")
        self.assertNotIn("*.xml", compiled_files["globs2"])
        self.assertIn("xmeml", open(os.path.join(mime, "XMLnamespaces")).read())
        types = re.search(r"^MimeType=(.*)$", text, re.M).group(1).split(";")
        for declared in re.findall(r'<mime-type type="([^"]+)"', open(self.installed("/usr/share/mime/packages/io.reelwick.Studio.xml")).read()):
            self.assertIn(declared, types)
        self.assertIn("application/zip", types)

        metainfo = self.installed("/usr/share/metainfo/io.reelwick.Studio.metainfo.xml")
        validated = run(["appstreamcli", "validate", "--no-net", metainfo])
        self.assertEqual(validated.returncode, 0, validated.stdout + validated.stderr)
        self.assertNotRegex(validated.stdout, r"(?m)^[EW]:")
        with open(metainfo) as data:
            self.assertIn(f'<release version="{VERSION}"', data.read())

    def test_manual_pages_render_cleanly_and_name_every_option_of_help(self):
        for program in PROGRAMS:
            page = self.installed(f"/usr/share/man/man1/{program}.1.gz")
            shown = run(["man", "--warnings", "-l", page], env={"MANWIDTH": "80", "PATH": "/usr/bin:/bin",
                                                                "LC_ALL": "C.UTF-8"})
            self.assertEqual((shown.returncode, shown.stderr), (0, ""), program)
            self.assertIn(program, shown.stdout.splitlines()[0].lower())
            text = re.sub(r"[\u2010\u00ad]\s*", "", shown.stdout)  # hyphenation at line ends
            text = re.sub(r"\s+", " ", text)
            help_text = run([self.installed(f"/usr/bin/{program}"), "--help"]).stdout
            options = set(re.findall(r"(?<![\w-])--[a-z][a-z-]+", help_text))
            self.assertIn("--version", options)
            for option in options:
                self.assertIn(option, text, f"{program}(1) lacks {option}")

    def test_bash_completion_offers_commands_options_and_values(self):
        completion = self.installed("/usr/share/bash-completion/completions/reelwick-convert")
        cases = [
            (["reelwick-convert", ""], "pack render show"),
            (["reelwick-convert", "--"], "--help --version"),
            (["reelwick-convert", "pack", "cut.xml", "--to", ""], "capcut edl kdenlive native otio otioz premiere resolve shotcut"),
            (["reelwick-convert", "render", "a.reelwick", "b.mp4", "--format", "a"], "av1"),
            (["reelwick-convert", "render", "a.reelwick", "--quality", "h"], "high"),
            (["reelwick-convert", "--media", "dir", "render", "a.reelwick", "--t"], "--timeline"),
            (["reelwick-convert", "show", "cut.xml", "--"], "--fps --media --strict"),
        ]
        for words, expected in cases:
            script = ("source /usr/share/bash-completion/bash_completion; source \"$1\"; shift; "
                      "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); COMP_LINE=\"$*\"; COMP_POINT=${#COMP_LINE}; "
                      "_reelwick_convert; printf '%s\\n' \"${COMPREPLY[@]}\" | sort | xargs")
            result = run(["bash", "-c", script, "bash", completion] + words, cwd=self.work)
            self.assertEqual(result.stdout.strip(), expected, (words, result.stderr))

    def test_relay_user_service_verifies(self):
        with open(self.installed("/usr/lib/systemd/user/reelwick-relay.service")) as unit:
            text = unit.read()
        self.assertIn("ExecStart=reelwick-relay --listen 127.0.0.1:8790\n", text)
        self.assertIn("WantedBy=default.target\n", text)
        # Verified with the packaged program in place of the one on systemd's search path.
        folder = os.path.join(self.work, "units")
        os.makedirs(folder)
        copy = os.path.join(folder, "reelwick-relay.service")
        with open(copy, "w") as unit:
            unit.write(text.replace("ExecStart=reelwick-relay", "ExecStart=" + self.installed("/usr/bin/reelwick-relay")))
        verified = run(["systemd-analyze", "verify", "--man=no", copy])
        self.assertEqual((verified.returncode, verified.stderr), (0, ""))

    def test_lintian_finds_no_errors_or_warnings(self):
        result = run(["lintian", "--suppress-tags", "running-with-root-privileges", self.deb])
        findings = [line for line in result.stdout.splitlines() if re.match(r"^[EW]: ", line)]
        self.assertEqual(findings, [], result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
