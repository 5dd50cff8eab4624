#include "bench/textnorm_dense_text.h"

#include <array>
#include <charconv>
#include <stdexcept>

namespace textnorm_bench {
namespace {

std::string number(unsigned value) {
  char buffer[12];
  const auto end = std::to_chars(std::begin(buffer), std::end(buffer), value).ptr;
  return std::string(buffer, end);
}

std::string twoDigits(unsigned value) { return (value < 10 ? "0" : "") + number(value); }

// The numbers of sentence i: a date, a price, a weight and a time of day.
struct SentenceNumbers {
  unsigned day, month, year, hour, minute, amount, cents, weight, tenths;

  explicit SentenceNumbers(unsigned i)
      : day(1 + i % 28),
        month(1 + (i * 5) % 12),
        year(1990 + (i * 7) % 35),
        hour(6 + (i * 3) % 14),
        minute((i * 7) % 60),
        amount(3 + (i * 37) % 990),
        cents((i * 13) % 100),
        weight(1 + i % 9),
        tenths(1 + (i * 4) % 9) {}

  std::string time() const { return number(hour) + ":" + twoDigits(minute); }
  std::string weightWith(std::string_view point) const {
    return number(weight) + std::string(point) + number(tenths);
  }
  std::string priceWith(std::string_view point) const {
    return number(amount) + std::string(point) + twoDigits(cents);
  }
};

constexpr std::array<std::string_view, 12> kEnglishMonths = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 12> kFrenchMonths = {
    "janvier", "février", "mars",      "avril",   "mai",      "juin",
    "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};
constexpr std::array<std::string_view, 12> kSpanishMonths = {
    "enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
    "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};
constexpr std::array<std::string_view, 12> kGermanMonths = {
    "Januar", "Februar", "März",      "April",   "Mai",      "Juni",
    "Juli",   "August",  "September", "Oktober", "November", "Dezember"};

std::string month(const std::array<std::string_view, 12>& names, unsigned value) {
  return std::string(names[value - 1]);
}

std::string sentence(std::string_view code, unsigned i) {
  const SentenceNumbers n(i);
  const auto day = number(n.day);
  const auto year = number(n.year);
  if (code == "en") {
    return "On " + month(kEnglishMonths, n.month) + " " + day + ", " + year + " we paid $" +
           n.priceWith(".") + " for " + n.weightWith(".") + " kg of rice at " + n.time() + ".";
  }
  if (code == "fr") {
    return "Le " + day + " " + month(kFrenchMonths, n.month) + " " + year + ", à " +
           number(n.hour) + "h" + twoDigits(n.minute) + ", j'ai payé " + n.priceWith(",") +
           " € pour " + n.weightWith(",") + " kg de pommes.";
  }
  if (code == "es") {
    return "El " + day + " de " + month(kSpanishMonths, n.month) + " de " + year + " a las " +
           n.time() + " pagué " + n.priceWith(",") + " € por " + n.weightWith(",") +
           " kg de manzanas.";
  }
  if (code == "de") {
    return "Am " + day + ". " + month(kGermanMonths, n.month) + " " + year + " um " + n.time() +
           " Uhr zahlte ich " + n.priceWith(",") + " € für " + n.weightWith(",") + " kg Äpfel.";
  }
  if (code == "zh") {
    return year + "年" + number(n.month) + "月" + day + "日" + n.time() + "，我花了¥" +
           number(n.amount) + "买了" + n.weightWith(".") + "kg苹果。";
  }
  if (code == "ja") {
    return year + "年" + number(n.month) + "月" + day + "日の" + n.time() + "に、¥" +
           number(n.amount) + "で" + n.weightWith(".") + "kgのりんごを買いました。";
  }
  if (code == "hi") {
    return day + "/" + number(n.month) + "/" + year + " को " + n.time() + " बजे मैंने " +
           n.weightWith(".") + " kg आलू ₹" + number(n.amount) + " में खरीदे।";
  }
  throw std::invalid_argument("no dense text for the language " + std::string(code));
}

}  // namespace

std::string denseText(std::string_view code, std::size_t bytes) {
  // Chinese and Japanese are written without spaces between sentences.
  const std::string_view space = code == "zh" || code == "ja" ? "" : " ";
  std::string text = sentence(code, 0);
  for (unsigned i = 1;; ++i) {
    const auto next = sentence(code, i);
    if (text.size() + space.size() + next.size() > bytes) return text;
    text += space;
    text += next;
  }
}

}  // namespace textnorm_bench
