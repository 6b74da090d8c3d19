"""Builds the compiled part of the Python package (stavefix._stavefix) with
this tree's CMake build, for pyproject.toml's setuptools backend: configures
a build folder of its own with the python3 that runs it, builds the one
target and puts the module into the package."""
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))


def version():
    """The project's version, as CMakeLists.txt's project() gives it."""
    with open(os.path.join(HERE, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(stavefix VERSION ([0-9.]+)", f.read()).group(1)


class CMakeBuild(build_ext):
    """Builds each extension as the CMake target named by its sources."""

    def build_extension(self, ext):
        folder = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.run(["cmake", "-S", HERE, "-B", folder, "-DCMAKE_BUILD_TYPE=Release",
                        f"-DPython3_EXECUTABLE={sys.executable}", "-DSTAVEFIX_TESTS=OFF",
                        "-DSTAVEFIX_BENCH=OFF", "-DSTAVEFIX_WEB=OFF"], check=True)
        subprocess.run(["cmake", "--build", folder, "--target", ext.sources[0], "-j", jobs],
                       check=True)
        built = os.path.join(folder, "python", "stavefix", os.path.basename(self.get_ext_filename(ext.name)))
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(built, target)


setup(
    version=version(),
    ext_modules=[Extension("stavefix._stavefix", sources=["stavefix_python"])],
    cmdclass={"build_ext": CMakeBuild},
)
