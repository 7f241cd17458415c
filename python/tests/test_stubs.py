"""The type stubs name what the module has: every function, constant and
class, and each class's methods, neither more nor fewer."""
import ast
import pathlib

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
    assert stub_names(STUB.body) == public
    # The rest are the package's own Python: the tuples and exceptions.
    assert public | {"Computer", "Finding", "ListError", "ListWarning"} == set(
        zelcomputeritem.__all__
    )


def test_the_stubs_name_each_class_s_methods():
    for node in STUB.body:
        if isinstance(node, ast.ClassDef):
            cls = getattr(_core, node.name)
            # __buffer__ is the buffer protocol's name in the stubs' terms.
            stubbed = stub_names(node.body) - {"__buffer__"}
            assert [name for name in stubbed if not hasattr(cls, name)] == [], node.name
            public = {name for name in vars(cls) if not name.startswith("_")}
            assert public <= stubbed, node.name
