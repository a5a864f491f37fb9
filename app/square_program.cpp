#include "app/square_program.h"

#include "text/integer_text.h"

namespace app {

int16_t number;

namespace {

// The low 16 bits, as a signed value.
int16_t low_word(uint32_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}

} // namespace

void square_program() {
    rt::start_up();
    // Both names are bound before either file is opened, and "output.txt" is created only
    // once "input.txt" has been opened.
    text::bind(rt::standard_input, "input.txt");
    text::bind(rt::standard_output, "output.txt");

    text::open_for_reading(rt::standard_input);
    rt::check_io(OPEN_INPUT);
    text::open_for_writing(rt::standard_output);
    rt::check_io(OPEN_OUTPUT);

    number = low_word(static_cast<uint32_t>(text::read_integer(rt::standard_input)));
    text::end_statement(rt::standard_input);
    rt::check_io(READ_NUMBER);

    const uint32_t word = static_cast<uint16_t>(number);
    const int16_t square = low_word(word * word);
    text::write_integer(rt::standard_output, square, 0);
    text::end_statement(rt::standard_output);
    rt::check_io(WRITE_SQUARE);

    text::close(rt::standard_input);
    rt::check_io(CLOSE_INPUT);
    // The digits reach "output.txt" here.
    text::close(rt::standard_output);
    rt::check_io(CLOSE_OUTPUT);

    rt::halt(0);
}

} // namespace app
