// The launcher program: the compiled-in configuration and nothing of its own besides.

#include "main/entry/program.hpp"
#include "main/instance_config.hpp"

int main(int argc, char** argv) {
    return quorvale::run_program(quorvale::compiled_instance_config(), argc, argv);
}
