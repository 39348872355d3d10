import pytest

import zarn.__core as core_module


@pytest.fixture(scope="session")
def core():
    return core_module
