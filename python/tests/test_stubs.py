"""The type stubs name what the module has: every function, constant and
class, and each class's methods, neither more nor fewer."""
import ast
import importlib.util
import inspect
import os
import pathlib
import subprocess
import sys

import pytest

import zelcomputeritem
from zelcomputeritem import _core

STUB = ast.parse((pathlib.Path(zelcomputeritem.__file__).parent / "_core.pyi").read_text())


def stub_names(body):
    names = set()
    for node in body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            names.add(node.target.id)
    return names


def test_the_stubs_name_the_module_s_functions_and_classes():
    public = {name for name in vars(_core) if not name.startswith("_") and name != "Computer"}
    # Names of the stubs' own start with _ (a base, protocols).
    assert {name for name in stub_names(STUB.body) if not name.startswith("_")} == public
    # The rest are the package's own Python: the tuples and exceptions.
    assert public | {"Computer", "Finding", "ListError", "ListWarning"} == set(
        zelcomputeritem.__all__
    )


def test_the_stubs_name_each_class_s_methods():
    for node in STUB.body:
        if isinstance(node, ast.ClassDef) and not node.name.startswith("_"):
            cls = getattr(_core, node.name)
            bases = [b.body for b in STUB.body if isinstance(b, ast.ClassDef) and b.name in {x.id for x in node.bases}]
            # __buffer__ is the buffer protocol's name in the stubs' terms.
            stubbed = stub_names(node.body + sum(bases, [])) - {"__buffer__"}
            assert [name for name in stubbed if not hasattr(cls, name)] == [], node.name
            public = {name for name in vars(cls) if not name.startswith("_")}
            assert public <= stubbed, node.name


def stub_functions():
    """(qualified name, runtime object, stub FunctionDef) for every function
    and method the stubs give, overloads once."""
    out = {}
    for node in STUB.body:
        if isinstance(node, ast.FunctionDef):
            out[node.name] = (getattr(_core, node.name), node)
        elif isinstance(node, ast.ClassDef) and not node.name.startswith("_"):
            cls = getattr(_core, node.name)
            bases = [b for b in STUB.body if isinstance(b, ast.ClassDef) and b.name in {x.id for x in node.bases}]
            for body in [node.body] + [b.body for b in bases]:
                for item in body:
                    if isinstance(item, ast.FunctionDef) and item.name != "__buffer__":
                        out.setdefault(f"{node.name}.{item.name}", (getattr(cls, item.name), item))
    return out


def test_the_stubs_type_every_argument():
    untyped = []
    for node in ast.walk(STUB):
        if isinstance(node, ast.FunctionDef):
            arguments = node.args.posonlyargs + node.args.args + node.args.kwonlyargs
            for argument in arguments[1:] if arguments and arguments[0].arg == "self" else arguments:
                # The data model's own operators take any object.
                anything_goes = node.name in ("__contains__", "__eq__")
                if argument.annotation is None or (
                    ast.unparse(argument.annotation) == "object" and not anything_goes
                ):
                    untyped.append(f"{node.name}({argument.arg})")
    assert untyped == []


def test_every_function_and_method_has_the_stub_s_signature():
    for name, (runtime, stub) in stub_functions().items():
        parameters = list(inspect.signature(runtime).parameters)
        stubbed = [a.arg for a in stub.args.posonlyargs + stub.args.args]
        assert parameters == stubbed, name
    for cls in (_core.ComputerList, _core.FlatImage):
        for name, member in vars(cls).items():
            if callable(member) and not isinstance(member, type):
                inspect.signature(member)  # raises ValueError where there is none


def test_the_two_sequences_share_one_base_in_the_stubs():
    classes = {n.name: n for n in STUB.body if isinstance(n, ast.ClassDef)}
    bases = {name: [ast.unparse(b) for b in classes[name].bases] for name in ("ComputerList", "FlatImage")}
    assert bases["ComputerList"] == bases["FlatImage"] == ["_Computers"]
    assert [ast.unparse(b) for b in classes["_Computers"].bases] == ["Sequence[Computer]"]


USE = '''
import io
import pathlib
from typing import List, Sequence

import zelcomputeritem
from zelcomputeritem import Computer, ComputerList, FlatImage

computers: ComputerList = zelcomputeritem.read("computers.txt")
zelcomputeritem.read(pathlib.Path("computers.txt"))
zelcomputeritem.read(io.BytesIO(b""))
pc = computers.find("pc-a")
if pc is not None:
    print(pc.name, "is", pc.ip, pc.name_bytes)
computers.add("10.0.0.9", b"laptop")
computers.write(io.BytesIO())
every: Sequence[Computer] = computers
first: Computer = computers[0]
some: List[Computer] = computers[1:]
at: int = computers.index(("10.0.0.9", "laptop"))
image: FlatImage = zelcomputeritem.flat_image("computers.txt")
data: memoryview = image.view()
also: Sequence[Computer] = image
'''


def test_the_stubs_pass_mypy_as_a_user_runs_it(tmp_path):
    if importlib.util.find_spec("mypy") is None:
        pytest.skip("no mypy (Debian: python3-mypy)")
    (tmp_path / "use.py").write_text(USE)
    package = pathlib.Path(zelcomputeritem.__file__).parent
    done = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--cache-dir", str(tmp_path / "cache"), "use.py"],
        cwd=tmp_path, capture_output=True, text=True, timeout=300,
        env={**os.environ, "MYPYPATH": str(package.parent)},
    )
    assert done.returncode == 0, done.stdout + done.stderr
