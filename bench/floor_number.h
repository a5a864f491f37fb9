/* The floors' own work on the number, shared by floor.c and floor_win32.c: the digits and a
 * sign anywhere in what was read, then the 16-bit square in decimal. */
#define FLOOR_DIGITS 8

struct floor_number {
    long value;
    int negative;
};

static void floor_take(struct floor_number* number, const char* bytes, long count) {
    long i;
    for (i = 0; i < count; ++i) {
        if (bytes[i] == '-') number->negative = 1;
        else if (bytes[i] >= '0' && bytes[i] <= '9')
            number->value = number->value * 10 + bytes[i] - '0';
    }
}

/* Writes the square's digits at the end of digits[FLOOR_DIGITS]; answers where they begin. */
static int floor_square_digits(const struct floor_number* number, char* digits) {
    long value = (short)(number->negative ? -number->value : number->value);
    int i = FLOOR_DIGITS, negative;
    value = (short)(value * value);
    negative = value < 0;
    if (negative) value = -value;
    do digits[--i] = (char)('0' + value % 10); while ((value /= 10) != 0);
    if (negative) digits[--i] = '-';
    return i;
}
