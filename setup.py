"""The build step of the Python package vx (metadata: pyproject.toml).

The project's CMake build makes what the package holds besides its Python
files: the native module _native, the help texts _help.py, the functions'
parameters _tables.py, the version _version.py, the type stubs __init__.pyi,
our host library under its SONAME and the plug-ins of both editions in
modules/<edition>. This step configures that build for the
interpreter that runs it (Octave, tests and benchmarks left out), builds the
package's targets and copies them into the package being built, so that the
installed package needs neither the tree nor the build folder.

The CMake build folder is build/python-<interpreter tag> in the tree (kept,
so that a second pip run builds only what changed); VX_PIP_BUILD_DIR names
another, and VX_PIP_JOBS the number of parallel build jobs.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.build_py import build_py

ROOT = os.path.dirname(os.path.abspath(__file__))


def project_version():
    """The version in CMakeLists.txt's project(), the one place it is written."""
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        found = re.search(r"^project\(\w+ VERSION ([0-9][0-9.]*)", f.read(), re.M)
    if not found:
        raise RuntimeError("no project VERSION in CMakeLists.txt")
    return found.group(1)


class CMakeBuild(build_ext):
    """Builds the package's native parts with CMake instead of compiling sources."""

    def run(self):
        tag = sys.implementation.cache_tag + "-" + sysconfig.get_platform()
        build = os.environ.get("VX_PIP_BUILD_DIR") or os.path.join(ROOT, "build", "python-" + tag)
        jobs = os.environ.get("VX_PIP_JOBS") or str(min(os.cpu_count() or 1, 8))
        configure = ["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                     "-DVX_WITH_PYTHON=ON", "-DVX_WITH_OCTAVE=OFF", "-DVX_WITH_TESTS=OFF",
                     "-DVX_WITH_BENCHMARKS=OFF", "-DVX_PYTHON_WHEEL=ON", "-DPython_EXECUTABLE=" + sys.executable]
        try:  # a pybind11 that this interpreter imports, wherever it was installed
            import pybind11
            configure.append("-Dpybind11_DIR=" + pybind11.get_cmake_dir())
        except ImportError:
            pass  # CMake looks for it in the system's folders
        self.announce("configuring the CMake build in " + build, level=2)
        subprocess.run(configure, check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", build, "-j", jobs, "--target", "vx_python_native",
                        "vx_python_help"], check=True)
        built = os.path.join(build, "python", "vx")
        package = os.path.join(os.path.abspath(self.build_lib), "vx")
        native = glob.glob(os.path.join(built, "_native*.so"))
        if len(native) != 1:
            raise RuntimeError("the CMake build made %d native modules in %s" % (len(native), built))
        files = {os.path.basename(self.get_ext_fullpath("vx._native")): native[0]}
        for name in ("_help.py", "_tables.py", "_version.py", "__init__.pyi"):
            files[name] = os.path.join(built, name)
        host = os.path.join(build, "host")
        soname = os.readlink(os.path.join(host, "libvxhost.so"))
        files[soname] = os.path.join(host, soname)
        for edition in ("edition64", "edition32"):
            for plugin in sorted(glob.glob(os.path.join(build, "modules", edition, "vx_*.so"))):
                files[os.path.join("modules", edition, os.path.basename(plugin))] = plugin
        strip = shutil.which("strip")
        for name, source in files.items():
            target = os.path.join(package, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            # Real files, not the build's symbolic links.
            shutil.copyfile(os.path.realpath(source), target)
            shutil.copymode(os.path.realpath(source), target)
            if strip and (name.endswith(".so") or ".so." in name):
                # Without the debug sections: the code itself is the build's.
                subprocess.run([strip, "--strip-debug", target], check=True)
        self._outputs = [os.path.join(package, name) for name in files]

    def get_outputs(self):
        return list(getattr(self, "_outputs", []))


class FreshBuildPy(build_py):
    """Copies the Python files into empty package folders, so that a file
    removed from the tree does not live on in the wheel from an earlier run."""

    def run(self):
        for package in self.distribution.packages:
            shutil.rmtree(os.path.join(self.build_lib, package), ignore_errors=True)
        super().run()
        # The face application's settings, which both of its roads read,
        # beside the Python road that an install carries.
        shutil.copyfile(os.path.join(ROOT, "apps", "faces", "settings.txt"),
                        os.path.join(self.build_lib, "vxfaces", "settings.txt"))


setup(
    version=project_version(),
    ext_modules=[Extension("vx._native", sources=[])],
    cmdclass={"build_py": FreshBuildPy, "build_ext": CMakeBuild},
    # setuptools' own folders, apart from the CMake build folders in build/.
    options={"build": {"build_base": os.path.join(ROOT, "build", "python-setuptools")},
             "bdist_wheel": {"bdist_dir": os.path.join(ROOT, "build", "python-setuptools", "bdist")}},
    zip_safe=False,
)
