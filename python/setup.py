"""Builds the zelcomputeritem package with CMake: the project's shared
libraries and the extension that links them, all installed inside the
package, where the extension finds the libraries. CMake, a C++20 compiler,
pybind11 and this Python's headers must be installed (Debian: cmake g++
pybind11-dev python3-dev)."""
import pathlib
import re
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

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
