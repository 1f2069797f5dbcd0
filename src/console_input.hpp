// Standard input as the program uses it: one wait for a key, so that a console window opened
// for the program stays open until its text has been read.
#pragma once

namespace extreme_rows {

class console_input {
 public:
  console_input() = default;
  console_input(const console_input&) = delete;
  console_input& operator=(const console_input&) = delete;
  virtual ~console_input() = default;

  // Takes what one key press gives: at a terminal the whole line typed up to Enter, so that
  // none of it is left for the shell to run; from a pipe, a file or a socket exactly one byte,
  // so that the rest is left for whoever reads next. Returns at once at the end of input and
  // when standard input is closed.
  virtual void wait_for_key() = 0;

  // Whether a failure message must be held on screen too: true only when the console window
  // was made for this program alone (as a double-click makes it), which closes the moment the
  // program ends.
  virtual bool is_own_console() const = 0;
};

// The process's own standard input.
class standard_input final : public console_input {
 public:
  void wait_for_key() override;
  bool is_own_console() const override;
};

// A console window belongs to the program alone when the program is the only process attached
// to it and standard input is that console. A window that was open before (a cmd window, a
// terminal) holds its shell too, and input from a pipe or a file is no console.
constexpr bool is_console_of_one_process(unsigned long console_process_count,
                                         bool is_input_a_console) {
  return console_process_count == 1 && is_input_a_console;
}

}  // namespace extreme_rows
