// rvtool: back up, export, restore and inspect an RV organizer from the command line.
#include "rvtool.hpp"

int main(int argc, char** argv) {
    return rvtool::RunRvtool(std::vector<std::string>(argv + 1, argv + argc));
}
