#pragma once

// The texts PostgreSQL reads and writes, turned into and out of the service's own forms, so that the
// code above the database sees the same values on either engine: statements written with `?`, instants
// as "YYYY-MM-DDTHH:MM:SS.mmmZ", text arrays as JSON.

#include <string>
#include <string_view>

namespace neugeut::service::db::postgres {

// The statement with its `?` parameters numbered `$1`, `$2`, … as PostgreSQL wants them. Question marks
// inside quoted texts, quoted names and comments stay.
std::string number_placeholders(std::string_view sql);

// A timestamp with time zone as the server writes it in UTC ("2026-03-01 09:30:00.5+00") in the
// service's instant form ("2026-03-01T09:30:00.500Z"). Anything else is answered unchanged.
std::string instant_text(std::string_view text);

// A one-dimensional text array ("{a,\"b c\",NULL}") as a JSON array of texts and nulls.
std::string array_json(std::string_view text);

// One item of an array literal, quoted, so that the server reads it as the array's element type.
void append_array_item(std::string& literal, std::string_view item);

// A JSON array of texts (the service's form of a text array) as an array literal the server reads.
// Answers false for anything that is not such an array.
bool array_literal(std::string_view json, std::string& literal);

} // namespace neugeut::service::db::postgres
