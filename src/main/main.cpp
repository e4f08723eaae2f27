// The launcher program: the compiled-in configuration and nothing of its own besides.

#include "main/config.hpp"
#include "main/entry/program.hpp"

int main(int argc, char** argv) {
    return quorvale::run_program(quorvale::compiled_config(), argc, argv);
}
