#include "driver/dispatch.hpp"

int main() {
    return mutfreq::run_program();
}
