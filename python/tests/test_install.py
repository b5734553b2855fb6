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
