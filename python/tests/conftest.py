import os
import sys

import numpy as np
import pytest

# The package built in <build>/python, unless an installed one is asked for.
sys.path.insert(0, os.path.dirname(__file__))


@pytest.fixture
def rng():
    return np.random.default_rng(20261221)
