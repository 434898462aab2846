/*
 * Answers the information options before anything else starts. The arguments are scanned from the
 * first after the program name, and the first of "--version", "--help" or "-h" met decides: its
 * text is printed and 0 is returned as the exit code. Without any of these, nullopt lets start-up
 * continue.
 */
#include "CommandLine.h"

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

std::optional<int> answerInfoOption(int argc, char *argv[], const char *version)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--version") {
            std::printf("Ordalya %s\n", version);
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            // The configuration sits beside the real executable, whatever link started it.
            std::error_code ec;
            // canonical resolves every link in /proc/self/exe. If that fails, a generic
            // description replaces the path.
            const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", ec);
            const std::string config = ec ? std::string("Config_Ordalya.ini, ao lado do executável")
                                          : (exe.parent_path() / "Config_Ordalya.ini").string();
            std::printf("Uso: ordalya [--version | --help]\n"
                        "\n"
                        "Ordalya %s: retaguarda da coleta de leite (cargas, confirmação no ERP,\n"
                        "relatórios e rastreamento dos veículos).\n"
                        "\n"
                        "  --version  mostra a versão e sai\n"
                        "  --help     mostra esta ajuda e sai\n"
                        "\n"
                        "Arquivo de configuração: %s\n",
                        version, config.c_str());
            return 0;
        }
    }
    return std::nullopt;
}
