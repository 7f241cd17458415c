"""Builds the zelcomputeritem package with CMake: the project's shared
libraries and the extension that links them, all installed inside the
package, where the extension finds the libraries. CMake, a C++20 compiler,
pybind11 and this Python's headers must be installed (Debian: cmake g++
pybind11-dev python3-dev)."""
import importlib.util
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

# What pip's build needs before CMake runs, said plainly: pip's own words
# for a missing wheel ("invalid command 'bdist_wheel'") and a missing CMake
# (a FileNotFoundError) name neither. setuptools before 70.1 makes wheels
# only with the wheel package, which a virtual environment made without
# --system-site-packages does not see.
MISSING = []
if importlib.util.find_spec("wheel") is None and importlib.util.find_spec("setuptools.command.bdist_wheel") is None:
    MISSING.append("the wheel package in this Python (Debian: python3-wheel, seen by a virtual environment "
                   "made with --system-site-packages; or pip install wheel, or leave out --no-build-isolation "
                   "where pip can download it)")
if shutil.which("cmake") is None:
    MISSING.append("CMake (Debian: cmake)")
if MISSING:
    sys.exit("zelcomputeritem: the build needs " + "; and ".join(MISSING) +
             ". CMake then wants a C++20 compiler, pybind11 and this Python's headers "
             "(Debian: g++ pybind11-dev python3-dev).")

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = HERE.parent
VERSION = re.search(r"project\(ZelComputerItem VERSION (\S+)", (SOURCE / "CMakeLists.txt").read_text()).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        # The folder that holds the package folder.
        prefix = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve().parents[1]
        settings = {
            "CMAKE_BUILD_TYPE": "Release",
            "Python_EXECUTABLE": sys.executable,
            "ZEL_BUILD_PYTHON": "ON",
            "ZEL_PYTHON_BUNDLE": "ON",
            "ZEL_PYTHON_INSTALL_DIR": ".",
            "ZEL_BUILD_TESTS": "OFF",
            "ZEL_BUILD_EXAMPLES": "OFF",
            "ZEL_BUILD_TOOL": "OFF",
            "ZEL_BUILD_DOCS": "OFF",
        }
        cmake = ["cmake", "-S", str(SOURCE), "-B", str(build)] + [f"-D{k}={v}" for k, v in settings.items()]
        subprocess.run(cmake, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "zelcomputeritem_core", "--parallel"], check=True)
        subprocess.run(["cmake", "--install", str(build), "--component", "python", "--prefix", str(prefix)], check=True)


setup(
    version=VERSION,
    packages=["zelcomputeritem"],
    package_data={"zelcomputeritem": ["py.typed", "*.pyi"]},
    ext_modules=[Extension("zelcomputeritem._core", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
