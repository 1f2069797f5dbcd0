// The program's messages, in Polish written in plain ASCII.
#pragma once

#include <string_view>

namespace extreme_rows::messages {

// The two report lines are each of these, then the row in decimal, then a line end.
constexpr std::string_view smallest_row_line = "Najmniejsza znajduje sie we wierszu: ";
constexpr std::string_view largest_row_line = "Najwieksza znajduje sie we wierszu: ";

// The failures, written with no line end after them.
constexpr std::string_view cannot_open = "Problem z otwarciem pliku \"liczby.txt\"";
constexpr std::string_view no_token = "Plik \"liczby.txt\" nie zawiera zadnej liczby";
constexpr std::string_view cannot_read = "Problem z odczytem pliku \"liczby.txt\"";
constexpr std::string_view out_of_memory = "Za malo pamieci na wczytanie pliku \"liczby.txt\"";

}  // namespace extreme_rows::messages
