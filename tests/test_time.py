import re
import warnings
import zoneinfo
from datetime import datetime, timedelta, timezone

import pytest

from zarn.__core import Context

CST = timezone(timedelta(hours=8))


@pytest.mark.parametrize(
    "text, expected",
    [
        ("2024-01", datetime(2024, 1, 1, tzinfo=CST)),
        ("2024-01-15", datetime(2024, 1, 15, tzinfo=CST)),
        ("2024-01-15 09", datetime(2024, 1, 15, 9, tzinfo=CST)),
        ("2024-01-15 09:30", datetime(2024, 1, 15, 9, 30, tzinfo=CST)),
        ("2024-01-15 09:30:15", datetime(2024, 1, 15, 9, 30, 15, tzinfo=CST)),
        ("2024-01-15 09:30:15.123", datetime(2024, 1, 15, 9, 30, 15, 123000, tzinfo=CST)),
        ("2024", datetime(2024, 1, 1, tzinfo=CST)),
        ("202401", datetime(2024, 1, 1, tzinfo=CST)),
        ("20240115", datetime(2024, 1, 15, tzinfo=CST)),
        ("2024011509", datetime(2024, 1, 15, 9, tzinfo=CST)),
        ("202401150930", datetime(2024, 1, 15, 9, 30, tzinfo=CST)),
        ("20240115093015", datetime(2024, 1, 15, 9, 30, 15, tzinfo=CST)),
        ("20240115093015123", datetime(2024, 1, 15, 9, 30, 15, 123000, tzinfo=CST)),
    ],
)
def test_str_to_time_forms(text, expected):
    result = Context.str_to_time(text)
    assert result == expected
    assert result.utcoffset() == timedelta(hours=8) and type(result.tzinfo) is timezone
    assert str(result.tzinfo) == "UTC+08:00"


def test_str_to_time_is_wall_clock_at_plus_eight():
    assert Context.str_to_time("2024-01-15") == datetime(2024, 1, 14, 16, tzinfo=timezone.utc)


@pytest.mark.parametrize(
    "text, message",
    [
        ("2024-1-15", "无效时间字符串: 2024-1-15"),
        ("20241", "无效时间字符串: 20241"),
        ("", "无效时间字符串: "),
        ("2", "无效时间字符串: 2"),
        ("2024-01-15T09:30:00", "input contains invalid characters"),
        ("2024-13", "input is out of range"),
        ("2024-02-30", "no possible date and time matching input"),
        ("2023-02-29 00:00", "no possible date and time matching input"),
        ("2024-01-15 24:00", "input is out of range"),
        ("abcd", "input contains invalid characters"),
    ],
)
def test_str_to_time_failures(text, message):
    with pytest.raises(RuntimeError) as error:
        Context.str_to_time(text)
    assert str(error.value) == message


def test_leap_second_warns_and_folds_into_the_previous_second():
    with pytest.warns(UserWarning, match="ignored leap-second, `datetime` does not support leap-seconds"):
        result = Context.str_to_time("2016-12-31 23:59:60")
    assert result == datetime(2016, 12, 31, 23, 59, 59, tzinfo=CST)


def test_failing_leap_second_warning_is_reported_as_unraisable(monkeypatch):
    seen = []
    monkeypatch.setattr("sys.unraisablehook", seen.append)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        result = Context.str_to_time("2016-12-31 23:59:60.500")
    assert result == datetime(2016, 12, 31, 23, 59, 59, 500000, tzinfo=CST)
    assert len(seen) == 1 and isinstance(seen[0].exc_value, UserWarning)


@pytest.mark.parametrize(
    "nanos, expected",
    [
        (0, datetime(1970, 1, 1, 8, tzinfo=CST)),
        (-1, datetime(1970, 1, 1, 7, 59, 59, 999999, tzinfo=CST)),
        (1_700_000_000_123_456_789, datetime(2023, 11, 15, 6, 13, 20, 123456, tzinfo=CST)),
        (-(2**63), datetime(1677, 9, 21, 8, 12, 43, 145224, tzinfo=CST)),
        (2**63 - 1, datetime(2262, 4, 12, 7, 47, 16, 854775, tzinfo=CST)),
    ],
)
def test_nanos_to_time(nanos, expected):
    assert Context.nanos_to_time(nanos) == expected


@pytest.mark.parametrize(
    "millis, expected",
    [
        (0, datetime(1970, 1, 1, 8, tzinfo=CST)),
        (-1, datetime(1970, 1, 1, 7, 59, 59, 999000, tzinfo=CST)),
        (1_704_038_400_000, datetime(2024, 1, 1, tzinfo=CST)),
    ],
)
def test_millis_to_time(millis, expected):
    assert Context.millis_to_time(millis) == expected


def test_millis_outside_the_representable_range():
    with pytest.raises(RuntimeError) as error:
        Context.millis_to_time(2**63 - 1)
    assert str(error.value) == f"无效的时间戳: {2**63 - 1}"


def test_millis_beyond_python_years_raise_the_datetime_error():
    with pytest.raises(ValueError, match="year"):
        Context.millis_to_time(10_000 * 365 * 86_400_000)


@pytest.mark.parametrize("function", [Context.nanos_to_time, Context.millis_to_time])
def test_integer_arguments_out_of_range_overflow(function):
    with pytest.raises(OverflowError):
        function(2**63)


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: Context.str_to_time(5), "argument 's': 'int' object cannot be converted to 'PyString'"),
        (lambda: Context.nanos_to_time("1"), "argument 'nanos': 'str' object cannot be interpreted as an integer"),
        (lambda: Context.millis_to_time(1.5), "argument 'millis': 'float' object cannot be interpreted as an integer"),
        (lambda: Context.time_to_str("x", "%Y"), "argument 't': 'str' object cannot be converted to 'PyDateTime'"),
        (lambda: Context.time_to_str(datetime(2024, 1, 1, tzinfo=CST), 3),
         "argument 'fmt': 'int' object cannot be converted to 'PyString'"),
        (lambda: Context.time_to_str(datetime(2024, 1, 1), "%Y"),
         "argument 't': expected a datetime with non-None tzinfo"),
    ],
)
def test_argument_conversion_errors_name_the_argument(call, message):
    with pytest.raises(TypeError) as error:
        call()
    assert str(error.value) == message
    assert isinstance(error.value.__cause__, TypeError)


def test_iana_zone_is_not_a_fixed_offset():
    moment = datetime(2024, 1, 1, tzinfo=zoneinfo.ZoneInfo("Asia/Shanghai"))
    with pytest.raises(TypeError) as error:
        Context.time_to_str(moment, "%Y")
    assert str(error.value).endswith(" is not a fixed offset timezone")
    assert "zoneinfo.ZoneInfo(key='Asia/Shanghai')" in str(error.value)


class WideZone(timezone.__base__):
    def utcoffset(self, dt):
        return timedelta(hours=25)


def test_offset_beyond_a_day_is_out_of_bounds():
    with pytest.raises(ValueError) as error:
        Context.time_to_str(datetime(2024, 1, 1, tzinfo=WideZone()), "%Y")
    assert str(error.value) == "fixed offset out of bounds"


@pytest.mark.parametrize(
    "moment, fmt, expected",
    [
        (datetime(2024, 1, 2, 9, 30, 5, tzinfo=CST), "%Y-%m-%d %H:%M:%S", "2024-01-02 09:30:05"),
        (datetime(2024, 1, 2, 9, 30, 5, tzinfo=timezone.utc), "%Y-%m-%d %H:%M:%S", "2024-01-02 09:30:05"),
        (datetime(2024, 1, 2, 9, 30, 5, 120000, tzinfo=CST), "%H:%M:%S%.3f|%.f|%6f", "09:30:05.120|.120|120000"),
        (datetime(2024, 1, 2, 9, 30, tzinfo=CST), "%z %:z %Z", "+0800 +08:00 +08:00"),
        (datetime(2024, 1, 2, 9, 30, tzinfo=CST), "%a %b %e %j %p %I", "Tue Jan  2 002 AM 09"),
        (datetime(1970, 1, 1, 8, tzinfo=CST), "%s", "0"),
        (datetime(2024, 1, 2, 9, 5, tzinfo=CST), "%-H:%_M %%", "9: 5 %"),
        (datetime(2024, 1, 2, tzinfo=CST), "价格 %Y年", "价格 2024年"),
        (datetime(2024, 1, 2, tzinfo=CST), "", ""),
    ],
)
def test_time_to_str(moment, fmt, expected):
    assert Context.time_to_str(moment, fmt) == expected


@pytest.mark.parametrize("fmt", ["%", "%Q", "abc %", "%.2f", "%:x", "%-"])
def test_time_to_str_rejects_malformed_directives(fmt):
    with pytest.raises(ValueError, match="invalid format string"):
        Context.time_to_str(datetime(2024, 1, 2, tzinfo=CST), fmt)


def test_time_to_str_accepts_keywords():
    assert Context.time_to_str(fmt="%Y", t=datetime(2024, 1, 2, tzinfo=CST)) == "2024"


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: Context.str_to_time(), "str_to_time() missing 1 required positional argument: 's'"),
        (lambda: Context.time_to_str(), "time_to_str() missing 2 required positional arguments: 't' and 'fmt'"),
        (lambda: Context.str_to_time("2024", "x"), "str_to_time() takes 1 positional argument but 2 were given"),
        (lambda: Context.str_to_time("2024", s="2024"), "str_to_time() got multiple values for argument 's'"),
        (lambda: Context.str_to_time(x="2024"), "str_to_time() got an unexpected keyword argument 'x'"),
        (lambda: Context.time_to_str(1, 2, 3), "time_to_str() takes 2 positional arguments but 3 were given"),
    ],
)
def test_argument_binding_errors_come_before_conversion(call, message):
    with pytest.raises(TypeError) as error:
        call()
    assert str(error.value) == message


def test_new_id_is_an_increasing_uuid7():
    ids = [Context.new_id() for _ in range(1000)]
    assert all(re.fullmatch(r"[0-9a-f]{32}", i) and i[12] == "7" and i[16] in "89ab" for i in ids)
    assert ids == sorted(ids) and len(set(ids)) == len(ids)
