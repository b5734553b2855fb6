"""tools/install-python.sh lays the package out so that it works on its own:
imported from its install folder, away from the tree, it finds its plug-ins
and our host library."""
import os
import subprocess

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


@pytest.mark.skipif("VX_BUILD_DIR" not in os.environ, reason="VX_BUILD_DIR names the build to install")
def test_installed_package_calls_modules_from_its_own_folder(tmp_path):
    env = dict(os.environ, VX_INSTALL_BUILT="1")
    env.pop("PYTHONPATH", None)
    done = subprocess.run(["bash", os.path.join(ROOT, "tools", "install-python.sh"), str(tmp_path)],
                          env=env, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert f"vx {tmp_path}/vx/__init__.py works" in done.stdout
    probe = ("import vx, numpy as np; from vx import _call; "
             "print(_call._module_directory('edition32')); "
             "print(vx.call('vx_PeakPool', 4, [np.ones((6, 6), np.float32)] * 4, 1, 0, 2)[0][0].shape)")
    shown = subprocess.run(["/usr/bin/python3", "-c", probe], cwd="/", capture_output=True, text=True,
                           env=dict(env, PYTHONPATH=str(tmp_path)), timeout=60)
    assert shown.returncode == 0, shown.stderr
    assert shown.stdout.split("\n")[:2] == [f"{tmp_path}/vx/modules/edition32", "(3, 3)"]


def _install(site, script=os.path.join(ROOT, "tools", "install-python.sh"), cwd=None):
    env = dict(os.environ, VX_INSTALL_BUILT="1")
    env.pop("PYTHONPATH", None)
    env.pop("PYTHONDONTWRITEBYTECODE", None)  # the install's own check leaves byte code, as for a user
    return subprocess.run(["bash", script, str(site)], env=env, cwd=cwd, capture_output=True,
                          text=True, timeout=120)


def _tree(folder):
    return sorted((str(p.relative_to(folder)), p.read_bytes() if p.is_file() else None)
                  for p in folder.rglob("*"))


@pytest.mark.skipif("VX_BUILD_DIR" not in os.environ, reason="VX_BUILD_DIR names the build to install")
def test_install_replaces_only_an_earlier_install_and_never_its_own_tree(tmp_path):
    # A checkout named vx, run as `bash tools/install-python.sh ..` from it.
    checkout = tmp_path / "vx"
    (checkout / "tools").mkdir(parents=True)
    (checkout / "tools" / "install-python.sh").write_bytes(
        open(os.path.join(ROOT, "tools", "install-python.sh"), "rb").read())
    (checkout / "work.txt").write_text("uncommitted")
    before = _tree(checkout)
    done = _install("..", script="tools/install-python.sh", cwd=checkout)
    assert done.returncode != 0 and "which this install reads from" in done.stderr, done.stderr
    assert _tree(checkout) == before

    # A folder vx that no install made, and one that is a link.
    foreign = tmp_path / "foreign"
    (foreign / "vx").mkdir(parents=True)
    (foreign / "vx" / "mine.py").write_text("x = 1")
    linked = tmp_path / "linked"
    linked.mkdir()
    (linked / "vx").symlink_to(checkout)
    for site, says in ((foreign, "no install of vx put there"), (linked, "not a folder")):
        kept = _tree(site / "vx")
        done = _install(site)
        assert done.returncode != 0 and says in done.stderr, (site, done.stderr)
        assert _tree(site / "vx") == kept

    # An earlier install is replaced (its check left byte code behind) ...
    site = tmp_path / "site"
    assert _install(site).returncode == 0
    assert (site / "vx" / "__pycache__").is_dir()
    first = _tree(site / "vx")
    done = _install(site)
    assert done.returncode == 0, done.stderr
    assert [name for name, _ in _tree(site / "vx")] == [name for name, _ in first]
    # ... but not once it holds a file of someone else's, or its list names
    # something outside it.
    (site / "vx" / "modules" / "notes.txt").write_text("mine")
    kept = _tree(site / "vx")
    done = _install(site)
    assert done.returncode != 0 and "modules/notes.txt" in done.stderr, done.stderr
    assert _tree(site / "vx") == kept
    (site / "vx" / "modules" / "notes.txt").unlink()
    (tmp_path / "outside.txt").write_text("keep")
    with open(site / "vx" / ".vx-installed", "a") as marker:
        marker.write("../../outside.txt\n")
    done = _install(site)
    assert done.returncode != 0 and "outside.txt" in done.stderr, done.stderr
    assert (tmp_path / "outside.txt").read_text() == "keep"
