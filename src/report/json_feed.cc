#include "report/json_feed.h"

#include <cstdio>

#include "pc/cp437.h"

namespace doorrpt {

std::vector<RankedDoor> rankedDoors(const DoorTable& table, Row count) {
  std::vector<RankedDoor> doors;
  for (Row rank = 1; rank <= count; ++rank)
    doors.push_back({table.read(DoorTable::kNameField, rank).bytes(),
                     table.read(DoorTable::kSizeField, rank).bytes()});
  return doors;
}

std::string shownName(std::string_view cp437) {
  while (!cp437.empty() && cp437.back() == ' ') cp437.remove_suffix(1);
  std::string out;
  for (char c : cp437) out += pc::glyphUtf8(static_cast<uint8_t>(c));
  return out;
}

std::string sizeDigits(std::string_view size) {
  const size_t first = size.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  size = size.substr(first, size.find_last_not_of(' ') - first + 1);
  if (size.find_first_not_of("0123456789") != std::string_view::npos) return "";
  const size_t significant = size.find_first_not_of('0');
  return significant == std::string_view::npos ? "0" : std::string(size.substr(significant));
}

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(byte));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + '"';
}

std::string jsonFeed(std::string_view generated, const std::vector<RankedDoor>& ranking,
                     const RankingMeasure& measure) {
  std::string out = "{\"generated\": " + jsonString(generated);
  if (measure.days > 0) {
    out += ", \"measure\": ";
    out += measure.growth ? "\"growth\"" : "\"size\"";
    out += ", \"days\": " + std::to_string(measure.days);
    if (measure.growth) out += ", \"from\": " + jsonString(measure.from);
  }
  out += ", \"doors\": [";
  for (size_t i = 0; i < ranking.size(); ++i) {
    const std::string bytes = sizeDigits(ranking[i].size);
    out += i == 0 ? "\n" : ",\n";
    out += "  {\"rank\": " + std::to_string(i + 1) +
           ", \"name\": " + jsonString(shownName(ranking[i].name)) +
           ", \"bytes\": " + (bytes.empty() ? std::string("null") : bytes);
    if (measure.growth) {
      out += ", \"daily\": [";
      for (size_t day = 0; day < ranking[i].daily.size(); ++day) {
        if (day > 0) out += ", ";
        const std::optional<uint64_t>& growth = ranking[i].daily[day];
        out += growth ? std::to_string(*growth) : std::string("null");
      }
      out += "]";
    }
    out += "}";
  }
  out += ranking.empty() ? "]}\n" : "\n]}\n";
  return out;
}

}  // namespace doorrpt
