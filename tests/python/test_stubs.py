"""The type stubs describe the module as built: every public name, every method, every keyword."""

from __future__ import annotations

import ast
import inspect
import re
from pathlib import Path

import meridel
import meridel.dask

STUBS = Path(meridel.__file__).with_name("__init__.pyi")
DASK_STUBS = Path(meridel.__file__).with_name("dask.pyi")


def stub_tree(path: Path) -> dict[str, ast.AST]:
    tree = ast.parse(path.read_text())
    return {n.name: n for n in tree.body if isinstance(n, (ast.FunctionDef, ast.ClassDef))}


def keywords(node: ast.FunctionDef) -> set[str]:
    a = node.args
    return {x.arg for x in a.args + a.kwonlyargs} - {"self"}


def test_every_public_name_has_a_stub():
    stubs = stub_tree(STUBS)
    assert set(meridel.__all__) <= set(stubs)
    for name, node in stubs.items():
        if name.startswith("_") or name not in meridel.__all__:
            continue
        live = getattr(meridel, name)
        if isinstance(node, ast.ClassDef):
            declared = {n.name for n in node.body if isinstance(n, ast.FunctionDef)}
            public = {m for m in dir(live) if not m.startswith("_")}
            if not issubclass(live, BaseException):
                assert public <= declared, (name, public - declared)


def test_stub_keywords_are_the_functions_keywords():
    """pybind11 lists a function's arguments in its first docstring line."""
    for name, node in stub_tree(STUBS).items():
        if not isinstance(node, ast.FunctionDef) or name not in meridel.__all__:
            continue
        signature = getattr(meridel, name).__doc__.splitlines()[0]
        arguments = signature[signature.index("(") + 1 : signature.rindex(")")]
        live = set(re.findall(r"(\w+):", arguments))
        assert keywords(node) == live, (name, signature)


def test_dask_stubs_match_the_python_functions():
    for name, node in stub_tree(DASK_STUBS).items():
        live = inspect.signature(getattr(meridel.dask, name))
        assert keywords(node) == set(live.parameters), name
