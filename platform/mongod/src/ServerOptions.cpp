/*
 * Turns the argument vector into typed settings in one left-to-right pass, so a repeated option
 * keeps its last value. An argument with two leading dashes is split at its first '=', and an
 * option that needs a value takes it from there or from the next argument. Parsing stops at the
 * first bad argument with a message, and fields set before it keep their new values.
 */
#include "ServerOptions.h"

#include <cstdlib>

namespace mongod
{

bool ServerOptions::parse (int argc, char** args, std::string& error)
{
    for (int i = 0; i < argc; ++i)
        argv.emplace_back (args[i]);
    // Starts at 1 because args[0] is the program name; argv above keeps it all the same.
    for (int i = 1; i < argc; ++i)
    {
        std::string a = args[i];
        std::string value;
        bool inlineValue = false;
        size_t eq = a.find ('=');
        if (a.rfind ("--", 0) == 0 && eq != std::string::npos)
        {
            value = a.substr (eq + 1);
            a = a.substr (0, eq);
            inlineValue = true;
        }
        // Advances i over a separate value so that the loop does not read it as an option: "--port
        // 27018" uses two arguments, "--port=27018" one.
        auto takeValue = [&] (std::string& out)
        {
            if (inlineValue)
            {
                out = value;
                return true;
            }
            if (i + 1 >= argc)
            {
                error = "the required argument for option '" + a + "' is missing";
                return false;
            }
            out = args[++i];
            return true;
        };
        if (a == "--dbpath")
        {
            if (! takeValue (dbPath))
                return false;
        }
        else if (a == "--port")
        {
            std::string p;
            if (! takeValue (p))
                return false;
            char* end = nullptr;
            long n = strtol (p.c_str(), &end, 10);
            // *end is non-zero when other text follows the digits, so "80x" fails while "0" and
            // "65535" pass.
            if (p.empty() || *end || n < 0 || n > 65535)
            {
                error = "the argument ('" + p + "') for option '--port' is invalid";
                return false;
            }
            port = (int) n;
        }
        else if (a == "--bind_ip")
        {
            if (! takeValue (bindIp))
                return false;
        }
        else if (a == "--logpath")
        {
            if (! takeValue (logPath))
                return false;
        }
        else if (a == "--logappend" && ! inlineValue)
        {
            logAppend = true;
        }
        else if (a == "--quiet" && ! inlineValue)
        {
            quiet = true;
        }
        else if (a == "--verbose" || a == "-v" || a == "-vv" || a == "-vvv" || a == "-vvvv" || a == "-vvvvv")
        {
            // Counts the letters after the dash: "-vvv" has size 4 and gives 3.
            verbosity = a == "--verbose" ? 1 : (int) a.size() - 1;
        }
        else if (a == "--version" && ! inlineValue)
        {
            version = true;
        }
        else
        {
            // Quotes args[i], not a, to show the whole argument; a flag given a value, such as
            // "--quiet=1", also ends here.
            error = "unrecognised option '" + std::string (args[i]) + "'";
            return false;
        }
    }
    return true;
}

} // namespace mongod
