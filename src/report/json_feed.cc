#include "report/json_feed.h"

#include <cstdio>

namespace doorrpt {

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

std::string jsonFeed(std::string_view generated, const Ranking& ranking) {
  const RankingMeasure& measure = ranking.measure();
  std::string out = "{\"generated\": " + jsonString(generated);
  if (measure.days > 0) {
    out += ", \"measure\": ";
    out += measure.growth ? "\"growth\"" : "\"size\"";
    out += ", \"days\": " + std::to_string(measure.days);
    if (measure.growth) out += ", \"from\": " + jsonString(measure.from);
  }
  out += ", \"doors\": [";
  for (Row rank = 1; rank <= ranking.size(); ++rank) {
    const RankedDoor door = ranking.door(rank);
    const std::string bytes = sizeDigits(door.size);
    out += rank == 1 ? "\n" : ",\n";
    out += "  {\"rank\": " + std::to_string(rank) +
           ", \"name\": " + jsonString(shownName(door.name)) +
           ", \"bytes\": " + (bytes.empty() ? std::string("null") : bytes);
    if (measure.growth) {
      out += ", \"daily\": [";
      for (size_t day = 0; day < door.daily.size(); ++day) {
        if (day > 0) out += ", ";
        const std::optional<uint64_t>& growth = door.daily[day];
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
