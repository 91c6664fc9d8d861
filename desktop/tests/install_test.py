"""The install as a desktop sees it: `cmake --install` of the build into a temporary prefix lays
out the program, its data files and manual, the desktop entry, icons, file types and metadata,
which the freedesktop validators accept; a project file is Velmora's to the file manager; the
installed program starts on its sample photo and shows it; `cpack` makes a Debian package whose
dependencies dpkg-shlibdeps found. VELMORA_BUILD_DIR names the build."""

import glob
import os
import shutil
import subprocess
import tempfile
import time
import unittest

BUILD = os.environ.get("VELMORA_BUILD_DIR", "")
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)
METAINFO = "share/metainfo/org.velmora.Velmora.metainfo.xml"


def run(args, **kwargs):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kwargs)


def have(*tools):
    return all(shutil.which(t) for t in tools)


@unittest.skipUnless(BUILD and os.path.isfile(os.path.join(BUILD, "bin", "velmora")), "no built program")
class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="velmora-install-")
        cls.prefix = os.path.join(cls.root, "prefix")
        done = run(["cmake", "--install", BUILD, "--prefix", cls.prefix])
        if done.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + done.stdout)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def path(self, relative):
        return os.path.join(self.prefix, relative)

    def home(self, name):
        """A home of its own, with every folder root the program and the desktop read in it."""
        home = os.path.join(self.root, name)
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_DIRS="/usr/share", XDG_CURRENT_DESKTOP="")
        for key in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"):
            os.makedirs(env[key], exist_ok=True)
        return env

    def test_the_layout_is_the_usual_one(self):
        for relative in ["bin/velmora", "bin/velmora-matte", "bin/velmora-chroma",
                         "share/velmora/basic/resource.txt", "share/velmora/skin", "share/velmora/rc",
                         "share/velmora/NN/focus.nnm", "share/velmora/Schemes", "share/velmora/samples/sample.jpg",
                         "share/doc/velmora/Velmora 8_User_Manual .pdf", "share/applications/velmora.desktop",
                         "share/mime/packages/velmora.xml", METAINFO,
                         "share/icons/hicolor/scalable/apps/velmora.svg"]:
            self.assertTrue(os.path.exists(self.path(relative)), relative)
        for size in ICON_SIZES:
            icon = "share/icons/hicolor/%dx%d/apps/velmora.png" % (size, size)
            self.assertTrue(os.path.isfile(self.path(icon)), icon)
        # The manual lives with the documents only; the Windows helper and the build's own
        # programs stay out.
        self.assertFalse(os.path.exists(self.path("share/velmora/Velmora 8_User_Manual .pdf")))
        self.assertEqual(sorted(os.listdir(self.path("bin"))), ["velmora", "velmora-chroma", "velmora-matte"])

    @unittest.skipUnless(have("desktop-file-validate", "appstreamcli"), "no validators")
    def test_the_desktop_entry_and_the_metadata_validate(self):
        entry = run(["desktop-file-validate", self.path("share/applications/velmora.desktop")])
        self.assertEqual((entry.returncode, entry.stdout), (0, ""))
        metadata = run(["appstreamcli", "validate", "--no-net", self.path(METAINFO)])
        self.assertEqual(metadata.returncode, 0, metadata.stdout)
        with open(self.path(METAINFO)) as f:
            text = f.read()
        self.assertNotIn("@", text)
        self.assertIn("<mediatype>application/x-velmora-project</mediatype>", text)

    @unittest.skipUnless(have("xdg-mime", "update-mime-database", "update-desktop-database"), "no shared MIME tools")
    def test_a_project_file_is_velmoras_and_opens_with_it(self):
        env = self.home("mime")
        data = env["XDG_DATA_HOME"]
        for folder in ("mime/packages", "applications"):
            os.makedirs(os.path.join(data, folder))
        shutil.copy(self.path("share/mime/packages/velmora.xml"), os.path.join(data, "mime/packages"))
        shutil.copy(self.path("share/applications/velmora.desktop"), os.path.join(data, "applications"))
        self.assertEqual(run(["update-mime-database", os.path.join(data, "mime")], env=env).returncode, 0)
        self.assertEqual(run(["update-desktop-database", os.path.join(data, "applications")], env=env).returncode, 0)
        cases = [("trip.bvoc", "application/x-velmora-project"), ("steps.bvscm", "application/x-velmora-scheme")]
        for name, mime in cases:
            file = os.path.join(self.root, name)
            with open(file, "wb") as f:
                f.write(b"\x02\x00\x00\x00\x01\x08")
            found = run(["xdg-mime", "query", "filetype", file], env=env)
            self.assertEqual(found.stdout.strip(), mime, name)
        opener = run(["xdg-mime", "query", "default", "application/x-velmora-project"], env=env)
        self.assertEqual(opener.stdout.strip(), "velmora.desktop")

    @unittest.skipUnless(have("xvfb-run", "xdotool", "xprop"), "no X server")
    def test_the_installed_program_opens_its_sample_photo(self):
        env = self.home("start")
        log = os.path.join(self.root, "start.log")
        # The string table names a log, as the display tests' program copies do.
        with open(self.path("share/velmora/basic/resource.txt"), "a") as f:
            f.write('\n"logpath"="%s"\n' % log)
        sample = self.path("share/velmora/samples/sample.jpg")
        # Started as the desktop entry starts it, then the window found by the class the entry
        # names for it.
        with open(self.path("share/applications/velmora.desktop")) as f:
            entry = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        args = [a.replace("%f", sample) for a in entry["Exec"].split()]
        args[0] = self.path("bin/" + args[0])
        script = ('"$@" & program=$!; for i in $(seq 600); do grep -q "Edit page ready" "%s" 2>/dev/null && break; '
                  'sleep 0.1; done; for w in $(xdotool search --pid $program); do xprop -id $w WM_CLASS; done; '
                  'kill $program; wait $program' % log)
        started = run(["xvfb-run", "-a", "bash", "-c", script, "start"] + args, env=env, timeout=120)
        with open(log) as f:
            self.assertIn("Edit page ready", f.read())
        self.assertIn('"%s"' % entry["StartupWMClass"], started.stdout)

    @unittest.skipUnless(have("cpack", "dpkg-deb", "dpkg-shlibdeps"), "no Debian packaging tools")
    def test_the_debian_package_depends_on_what_the_program_links(self):
        out = os.path.join(self.root, "package")
        made = run(["cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", out])
        self.assertEqual(made.returncode, 0, made.stdout)
        debs = glob.glob(os.path.join(out, "velmora_*_*.deb"))
        self.assertEqual(len(debs), 1, os.listdir(out))
        depends = run(["dpkg-deb", "-f", debs[0], "Depends"]).stdout
        for library in ("libwxgtk3.2-1", "libraw", "libtiff6", "libpng16", "libc6"):
            self.assertIn(library, depends)
        contents = run(["dpkg-deb", "-c", debs[0]]).stdout
        for path in ("./usr/bin/velmora", "./usr/share/applications/velmora.desktop",
                     "./usr/share/velmora/basic/resource.txt", "./usr/share/icons/hicolor/48x48/apps/velmora.png"):
            self.assertIn(path, contents)
        # Every dependency is one the machine's package lists offer, when it has any.
        if glob.glob("/var/lib/apt/lists/*_Packages"):
            simulated = run(["apt-get", "install", "--simulate", "--no-install-recommends", debs[0]])
            self.assertEqual(simulated.returncode, 0, simulated.stdout)
            self.assertIn("Inst velmora", simulated.stdout)


if __name__ == "__main__":
    unittest.main()
