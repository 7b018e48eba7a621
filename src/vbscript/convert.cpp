/*
 * Converts between text, numbers and OLE date values (days since 1899-12-30, with the time of day
 * as the fraction). Date arithmetic goes through the day-count helpers DaysFromCivil and
 * CivilFromDays, shifted by kEpochOffset. DateSerialValue builds dates and SplitDate takes them
 * apart; the formatters and ParseDate's final day check both rely on SplitDate. ParseDate
 * tokenizes text, separates a time from the date numbers, then builds the value with
 * DateSerialValue plus TimeSerialValue.
 */
#include "vbscript/convert.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tarvo::vbs {

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Rounds toward negative infinity: FloorDiv(-7, 2) gives -3 from division, then -4 because the
// remainder is nonzero and the signs differ.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's
// algorithm).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = int(yy + (m <= 2));
}

constexpr int64_t kEpochOffset = 25569;  // 1970-01-01 as an OLE date

const char* const kMonths[] = {"january", "february", "march", "april", "may", "june", "july",
                               "august", "september", "october", "november", "december"};

// Accepts any prefix of at least three letters, case-insensitively: "sep" and "SEPT" give 9, "ma"
// gives 0.
int MonthFromName(std::string_view w) {
  if (w.size() < 3) return 0;
  for (int i = 0; i < 12; ++i) {
    std::string_view full = kMonths[i];
    if (w.size() <= full.size()) {
      bool ok = true;
      for (size_t k = 0; k < w.size(); ++k)
        if (std::tolower((unsigned char)w[k]) != full[k]) ok = false;
      if (ok) return i + 1;
    }
  }
  return 0;
}
}  // namespace

bool ParseNumber(std::string_view s, double& out) {
  s = Trim(s);
  if (s.empty()) return false;
  // Hex or octal text such as "&H1F" or "&O17"; a digit outside the base or a value above 32 bits
  // fails.
  if (s.size() > 2 && s[0] == '&' && (s[1] == 'h' || s[1] == 'H' || s[1] == 'o' || s[1] == 'O')) {
    int base = (s[1] == 'h' || s[1] == 'H') ? 16 : 8;
    uint64_t v = 0;
    for (size_t i = 2; i < s.size(); ++i) {
      int dg;
      char c = s[i];
      if (c >= '0' && c <= '9') dg = c - '0';
      else if (base == 16 && c >= 'a' && c <= 'f') dg = c - 'a' + 10;
      else if (base == 16 && c >= 'A' && c <= 'F') dg = c - 'A' + 10;
      else return false;
      if (dg >= base) return false;
      v = v * base + dg;
      if (v > 0xFFFFFFFFull) return false;
    }
    // &HFFFF in text is -1 like in source when it fits 16 bits
    if (v <= 0xFFFF) out = double(int16_t(uint16_t(v)));
    else out = double(int32_t(uint32_t(v)));
    return true;
  }
  size_t i = 0;
  std::string buf;
  // A sign may be followed by blanks: "- 5" becomes "-5". Commas in the integer part are dropped,
  // so "1,234" reads as 1234.
  if (s[i] == '+' || s[i] == '-') buf += s[i++];
  while (i < s.size() && IsBlank(s[i])) ++i;
  bool digits = false;
  while (i < s.size() && (std::isdigit((unsigned char)s[i]) || s[i] == ',')) {
    if (s[i] != ',') buf += s[i], digits = true;
    ++i;
  }
  if (i < s.size() && s[i] == '.') {
    buf += s[i++];
    while (i < s.size() && std::isdigit((unsigned char)s[i])) buf += s[i++], digits = true;
  }
  if (!digits) return false;
  // A D exponent is rewritten to e for strtod: "1.5D2" parses as 150.
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
    buf += 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) buf += s[i++];
    bool ed = false;
    while (i < s.size() && std::isdigit((unsigned char)s[i])) buf += s[i++], ed = true;
    if (!ed) return false;
  }
  // Trailing text rejects the whole string, and an infinite result such as "1e999" fails too.
  if (i != s.size()) return false;
  out = std::strtod(buf.c_str(), nullptr);
  return std::isfinite(out);
}

double DateSerialValue(int year, int month, int day) {
  // Two-digit years mean 1930-2029, as the platform's default window does.
  if (year >= 0 && year < 30) year += 2000;
  else if (year >= 30 && year < 100) year += 1900;
  // Months outside 1 to 12 carry into the year: month 13 of 2020 gives m0 12, y 2021, m 1; month 0
  // gives y 2019, m 12.
  int64_t m0 = int64_t(month) - 1;
  int64_t y = year + FloorDiv(m0, 12);
  int64_t m = m0 - FloorDiv(m0, 12) * 12 + 1;
  // The day is added as an offset, so day 0 is the last day of the previous month and day 32 rolls
  // into the next.
  return double(DaysFromCivil(y, m, 1) + (day - 1) + kEpochOffset);
}

double TimeSerialValue(int hour, int minute, int second) {
  return (double(hour) * 3600 + double(minute) * 60 + double(second)) / 86400.0;
}

bool ValidDateValue(double d) { return d >= -657434.0 && d < 2958466.0; }

DateParts SplitDate(double d) {
  DateParts p;
  // OLE dates: the integer part counts days (negative before 1899-12-30),
  // the fraction is always the time of day in absolute value.
  double days = std::trunc(d);
  // For -1.25 the day part is -1 and the time 0.25, that is 6:00 AM, not 18:00.
  double frac = std::fabs(d - days);
  int64_t secs = int64_t(std::llround(frac * 86400.0));
  // Rounding can reach a full day (a fraction just under 1 gives 86400 seconds); that carries one
  // day away from zero.
  if (secs >= 86400) {
    secs -= 86400;
    days += d < 0 ? -1 : 1;
  }
  int64_t z = int64_t(days) - kEpochOffset;
  CivilFromDays(z, p.year, p.month, p.day);
  p.hour = int(secs / 3600);
  p.minute = int(secs / 60 % 60);
  p.second = int(secs % 60);
  // Adding 7 keeps a negative remainder positive. For z 0 the index is 4, so weekday is 5, with
  // Sunday as 1.
  int64_t wd = (z % 7 + 7 + 4) % 7;  // 1970-01-01 was a Thursday (index 4, Sunday 0)
  p.weekday = int(wd) + 1;
  return p;
}

std::string FormatDateOnly(double d) {
  DateParts p = SplitDate(d);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%d/%d/%d", p.month, p.day, p.year);
  return buf;
}

std::string FormatTimeOnly(double d, bool seconds) {
  DateParts p = SplitDate(d);
  // Hour 0 shows as 12 AM, hour 13 as 1 PM.
  int h12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
  char buf[40];
  if (seconds)
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", h12, p.minute, p.second,
                  p.hour < 12 ? "AM" : "PM");
  else
    std::snprintf(buf, sizeof buf, "%d:%02d %s", h12, p.minute, p.hour < 12 ? "AM" : "PM");
  return buf;
}

std::string FormatDate(double d) {
  double days = std::trunc(d);
  bool has_time = d != days;
  // The day 0 shows as a time: 0 is "12:00:00 AM".
  if (days == 0) return FormatTimeOnly(d);
  if (!has_time) return FormatDateOnly(d);
  return FormatDateOnly(d) + " " + FormatTimeOnly(d);
}

std::string FormatCurrency(int64_t scaled) {
  bool neg = scaled < 0;
  // Negating via scaled+1 keeps the most negative int64 from overflowing. The value is scaled by
  // 10000: -12345 gives "1" and fraction 2345, so "-1.2345"; 15000 gives "1.5".
  uint64_t a = neg ? uint64_t(-(scaled + 1)) + 1 : uint64_t(scaled);
  std::string s = std::to_string(a / 10000);
  uint64_t frac = a % 10000;
  if (frac) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04llu", (unsigned long long)frac);
    std::string f = buf;
    while (!f.empty() && f.back() == '0') f.pop_back();
    s += "." + f;
  }
  return neg ? "-" + s : s;
}

bool ParseDate(std::string_view text, double& out) {
  std::string_view s = Trim(text);
  if (s.empty()) return false;
  // tokens: numbers, words, separators
  struct Tok {
    char kind;  // 'n' number, 'w' word, '/', '-', ':', ',', '.'
    int value;
    std::string word;
    size_t ndigits;
  };
  std::vector<Tok> toks;
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    if (IsBlank(c)) { ++i; continue; }
    if (std::isdigit((unsigned char)c)) {
      int64_t v = 0;
      size_t st = i;
      while (i < s.size() && std::isdigit((unsigned char)s[i])) {
        v = v * 10 + (s[i] - '0');
        // Numbers above 1000000 reject the text, which also keeps the value within int.
        if (v > 1000000) return false;
        ++i;
      }
      toks.push_back({'n', int(v), {}, i - st});
    } else if (std::isalpha((unsigned char)c)) {
      std::string w;
      while (i < s.size() && std::isalpha((unsigned char)s[i])) w += char(std::tolower((unsigned char)s[i++]));
      toks.push_back({'w', 0, w, 0});
    } else if (c == '/' || c == '-' || c == ':' || c == ',' || c == '.') {
      toks.push_back({c, 0, {}, 0});
      ++i;
    } else {
      return false;
    }
  }
  // split into date part and time part: time is "n : n [: n] [am|pm]" or "n am|pm"
  std::vector<int> dnums;
  std::vector<size_t> ddigits;  // how each number was written
  int month_word = 0;
  bool have_time = false;
  int hh = 0, mi = 0, ss = 0;
  bool ymd = false;
  for (size_t i = 0; i < toks.size();) {
    const Tok& t = toks[i];
    // Time forms are "h:m[:s]" with an optional am, pm, a or p, or "h am|pm"; a second time fails.
    // With a suffix, 12 becomes hour 0 and pm adds 12, so "12:30 am" is 0:30 and "1 pm" is 13:00.
    if (t.kind == 'n' && i + 1 < toks.size() && toks[i + 1].kind == ':') {
      if (have_time) return false;
      have_time = true;
      hh = t.value;
      i += 2;
      if (i >= toks.size() || toks[i].kind != 'n') return false;
      mi = toks[i++].value;
      if (i < toks.size() && toks[i].kind == ':') {
        ++i;
        if (i >= toks.size() || toks[i].kind != 'n') return false;
        ss = toks[i++].value;
      }
      if (i < toks.size() && toks[i].kind == 'w' && (toks[i].word == "am" || toks[i].word == "pm" ||
                                                     toks[i].word == "a" || toks[i].word == "p")) {
        bool pm = toks[i].word[0] == 'p';
        if (hh < 1 || hh > 12) return false;
        if (hh == 12) hh = 0;
        if (pm) hh += 12;
        ++i;
      }
      continue;
    }
    if (t.kind == 'n' && i + 1 < toks.size() && toks[i + 1].kind == 'w' &&
        (toks[i + 1].word == "am" || toks[i + 1].word == "pm")) {
      if (have_time) return false;
      have_time = true;
      hh = t.value;
      if (hh < 1 || hh > 12) return false;
      if (hh == 12) hh = 0;
      if (toks[i + 1].word == "pm") hh += 12;
      i += 2;
      continue;
    }
    if (t.kind == 'n') {
      // A first number that cannot be a month or a day is the year: y/m/d.
      if (dnums.empty() && (t.ndigits >= 3 || t.value > 31) && i + 1 < toks.size() &&
          (toks[i + 1].kind == '-' || toks[i + 1].kind == '/'))
        ymd = true;
      dnums.push_back(t.value);
      ddigits.push_back(t.ndigits);
      ++i;
      continue;
    }
    if (t.kind == 'w') {
      int m = MonthFromName(t.word);
      // Only one month word is allowed, and any other word (including a stray am/pm) rejects the
      // text.
      if (!m || month_word) return false;
      month_word = m;
      ++i;
      continue;
    }
    // Separators only split numbers, so "1.2.2020", "1-2-2020" and "1/2/2020" read alike.
    ++i;  // separators
  }
  if (hh > 23 || mi > 59 || ss > 59) return false;
  double date = 0;
  int y = 0, m = 0, d = 0;
  size_t ydigits = 4;  // a year written with one or two digits takes its century
  if (month_word) {
    m = month_word;
    // With a month word the number above 31 is the year: "2020 January 5" and "January 5, 2020"
    // both give year 2020, day 5; a single number fails.
    if (dnums.size() == 2) {
      // "January 5, 2020" or "5 January 2020"
      if (dnums[0] > 31) y = dnums[0], d = dnums[1], ydigits = ddigits[0];
      else d = dnums[0], y = dnums[1], ydigits = ddigits[1];
    } else if (dnums.size() == 1) {
      d = dnums[0];
      y = SplitDate(0).year;  // unreachable default; replaced below
      return false;
    } else {
      return false;
    }
  } else if (dnums.size() == 3) {
    if (ymd) y = dnums[0], m = dnums[1], d = dnums[2], ydigits = ddigits[0];
    else m = dnums[0], d = dnums[1], y = dnums[2], ydigits = ddigits[2];
    // "13/5/2020" cannot be month 13, so it is taken as day 13 of May.
    if (!ymd && m > 12 && d <= 12) std::swap(m, d);  // D/M/Y when M/D/Y cannot be
  } else if (dnums.size() == 2) {
    return false;  // a date without a year needs the current year; not accepted here
  } else if (!dnums.empty()) {
    return false;
  }
  if (m || d || y) {
    if (m < 1 || m > 12 || d < 1 || d > 31 || y > 9999) return false;
    // Only years written with one or two digits are windowed: "1/2/05" is 2005, "1/2/85" is 1985.
    if (ydigits <= 2) y = y < 30 ? y + 2000 : y + 1900;
    date = DateSerialValue(y, m, d);
    // day must exist in that month
    DateParts chk = SplitDate(date);
    if (chk.day != d) return false;
  } else if (!have_time) {
    return false;
  }
  double t = TimeSerialValue(hh, mi, ss);
  // For dates before 1899-12-30 the time is subtracted, matching SplitDate's absolute-value
  // fraction.
  out = date >= 0 ? date + t : date - t;
  return true;
}

}  // namespace tarvo::vbs
