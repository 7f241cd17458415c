"""The README's Python example gives the same output as the C++ example
(shown_blocks checks that the README shows it as the file has it)."""
import importlib.metadata
import os
import pathlib
import re
import subprocess
import sys

import zelcomputeritem
from conftest import SOURCE

EXAMPLE = SOURCE / "examples" / "py_edit_list.py"


def test_the_example_prints_what_the_cpp_one_does():
    # The package this test imported, wherever it was found from.
    package = pathlib.Path(zelcomputeritem.__file__).resolve().parents[1]
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join([str(package), os.environ.get("PYTHONPATH", "")]))
    run = subprocess.run([sys.executable, EXAMPLE.name], cwd=EXAMPLE.parent, env=environment,
                         capture_output=True, check=True)
    assert run.stdout == (SOURCE / "tests" / "consumer" / "cpp_edit_list.expected").read_bytes()


def test_the_version_is_the_library_s_and_the_distribution_s():
    assert zelcomputeritem.__version__ == importlib.metadata.version("zelcomputeritem")
    source = (SOURCE / "CMakeLists.txt").read_text()
    assert zelcomputeritem.__version__ == re.search(r"project\(ZelComputerItem VERSION (\S+)", source).group(1)
