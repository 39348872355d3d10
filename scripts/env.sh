# Shared set-up of the project's commands: a Python 3.12 virtual environment in .venv with the build and test
# requirements installed. Sourced, not run.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VENV="$ROOT/.venv"

find_python312() {
  if command -v python3.12 >/dev/null 2>&1 && python3.12 -c 'import sys; assert sys.version_info[:2] == (3, 12)' 2>/dev/null; then
    command -v python3.12
    return
  fi
  local candidate
  for candidate in "$(pyenv root 2>/dev/null)"/versions/3.12*/bin/python3.12 "$HOME"/.pyenv/versions/3.12*/bin/python3.12 \
                   /usr/local/bin/python3.12 /usr/bin/python3.12; do
    if [ -x "$candidate" ]; then
      echo "$candidate"
      return
    fi
  done
  echo "Python 3.12 not found: install it (for example with pyenv) and retry" >&2
  exit 1
}

if [ ! -x "$VENV/bin/python" ]; then
  "$(find_python312)" -m venv "$VENV"
fi
PY="$VENV/bin/python"
"$PY" -m pip install --quiet --disable-pip-version-check -r "$ROOT/requirements-dev.txt"

# Builds and installs the package into the environment; the CMake build directory is kept between runs.
install_zarn() {
  "$PY" -m pip install --quiet --disable-pip-version-check --no-build-isolation --no-deps "$ROOT"
}
