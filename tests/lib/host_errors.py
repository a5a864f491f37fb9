"""Which of the program's codes each host error becomes, as the tests expect it: the table of
tests/cases/errors.cases, which the unit tests read too, never the program's own tables."""

import cases


def _rows():
    return [(host, error, request, int(code), int(unhooked))
            for host, error, request, code, unhooked in cases.table_rows("errors.cases")]


ROWS = _rows()


def code_of(host, error, request="any"):
    """The code (the device-error hook in) of `error` ("ENOSPC", or a Win32 number as text or
    int) met by `request` ("open", "read", "write", "close")."""
    for row_host, row_error, row_request, code, _ in ROWS:
        if (row_host, row_error) == (host, str(error)) and row_request in ("any", request):
            return code
    raise KeyError(f"tests/cases/errors.cases has no {host} {error} {request}")
