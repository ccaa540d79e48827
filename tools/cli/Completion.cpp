/*
 * Turns the CLI11 command tree into a bash script. collect walks the tree once and files, under
 * each subcommand's path, the words that may follow it; bashCompletion prints those tables as
 * shell `case` functions and appends a fixed driver that calls them. The driver rebuilds the path
 * from the words before the cursor, so both sides have to spell it alike: names joined by one
 * blank, and the empty string for the top level.
 */
#include "tools/cli/Completion.h"

#include <CLI/CLI.hpp>
#include <map>
#include <vector>

namespace kelpra::tool {

namespace {

// What the completion knows of one subcommand, by its path of names ("", "lab", "lab fault").
struct Level {
    std::vector<std::string> subcommands;
    std::vector<std::string> options;   // every name of every option
    std::vector<std::string> valued;    // the names of options that take a value
    std::map<std::string, std::string> choices;  // option name -> its values, blank-separated
    std::vector<std::string> files;     // option names whose value is a file name
};

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

// The members of an IsMember check, which describes itself as "{a,b,c}"; empty otherwise.
std::string memberWords(CLI::Option& option) {
    std::string description;
    // CLI11 throws OptionNotFound when the option has no validator at this index. Only the first
    // validator is looked at, so a membership check added behind another one gives no choices.
    try {
        description = option.get_validator(0)->get_description();
    } catch (const CLI::OptionNotFound&) {
        return "";
    }
    // The length test has to come first: front() and back() need a character, and size() - 2 below
    // would wrap round on a shorter string.
    if (description.size() < 2 || description.front() != '{' || description.back() != '}')
        return "";
    std::string words = description.substr(1, description.size() - 2);
    for (char& c : words) {
        if (c == ',')
            c = ' ';
    }
    return words;
}

bool namesAFile(const std::string& typeName) {
    return typeName == "FILE" || typeName == "PATH" || typeName == "PROGRAM" || typeName == "TOPOLOGY";
}

void collect(CLI::App& app, const std::string& path, std::map<std::string, Level>& levels) {
    // The reference stays good while the recursion below adds further levels, because a std::map
    // does not move its elements.
    Level& level = levels[path];
    for (CLI::Option* option : app.get_options()) {
        if (option->get_positional() && option->get_lnames().empty() && option->get_snames().empty())
            continue;
        std::vector<std::string> names;
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
        // Flags expect no value, so the driver does not step over the word after them.
        const bool takesValue = option->get_expected_min() > 0;
        const std::string members = takesValue ? memberWords(*option) : "";
        // Each spelling gets its own entry, since the driver looks up the word exactly as typed:
        // `-f` and `--follow` are both listed.
        for (const std::string& name : names) {
            level.options.push_back(name);
            if (!takesValue)
                continue;
            level.valued.push_back(name);
            if (!members.empty())
                level.choices[name] = members;
            if (namesAFile(option->get_type_name()))
                level.files.push_back(name);
        }
    }
    for (CLI::App* sub : app.get_subcommands([](CLI::App* candidate) { return !candidate->get_group().empty(); })) {
        level.subcommands.push_back(sub->get_name());
        collect(*sub, path.empty() ? sub->get_name() : path + " " + sub->get_name(), levels);
    }
}

// A bash `case` over the path in $1 that prints, for each path, what `field` gives.
template <typename Field>
std::string caseFunction(const std::string& name, const std::map<std::string, Level>& levels, Field field) {
    std::string text = name + "() {\n    case \"$1\" in\n";
    for (const auto& [path, level] : levels) {
        // A path without words gets no branch; the function then prints nothing, which the driver
        // takes as an empty list.
        const std::string words = field(level);
        if (!words.empty())
            text += "        \"" + path + "\") echo \"" + words + "\" ;;\n";
    }
    return text + "    esac\n}\n";
}

}  // namespace

std::string bashCompletion(CLI::App& app) {
    std::map<std::string, Level> levels;
    collect(app, "", levels);

    std::string script =
        "# bash completion for kelpra, made by `kelpra completion bash` from the tool's own command line.\n"
        "# Install it as share/bash-completion/completions/kelpra, or source it.\n\n";
    script += caseFunction("_kelpra_subcommands", levels, [](const Level& l) { return joined(l.subcommands); });
    script += caseFunction("_kelpra_options", levels, [](const Level& l) { return joined(l.options); });
    script += caseFunction("_kelpra_valued", levels, [](const Level& l) { return joined(l.valued); });
    script += caseFunction("_kelpra_files", levels, [](const Level& l) { return joined(l.files); });
    // The key here is the path and the option name together, because one name can take different
    // values under different subcommands.
    script += "_kelpra_choices() {\n    case \"$1\" in\n";
    for (const auto& [path, level] : levels) {
        for (const auto& [option, words] : level.choices)
            script += "        \"" + path + (path.empty() ? "" : " ") + option + "\") echo \"" + words + "\" ;;\n";
    }
    script += "    esac\n}\n";
    // In the driver, `kelpra events --count 5 --` gives the path "events": --count takes a value,
    // so 5 is stepped over, and the options of events are offered. An option word containing `=`
    // already holds its value, so nothing is stepped over after it.
    script += R"sh(
# Whether word $1 is one of the words in $2.
_kelpra_in() {
    local word
    for word in $2; do
        [[ $word == "$1" ]] && return 0
    done
    return 1
}

_kelpra() {
    local cur=${COMP_WORDS[COMP_CWORD]} path="" word i
    COMPREPLY=()
    # The subcommand path so far; an option's value is not taken for a subcommand.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == -* ]]; then
            [[ $word != *=* ]] && _kelpra_in "$word" "$(_kelpra_valued "$path")" && ((i++))
        elif _kelpra_in "$word" "$(_kelpra_subcommands "$path")"; then
            path=${path:+$path }$word
        fi
    done
    local prev=""
    ((COMP_CWORD > 1)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    if [[ $prev == -* ]] && _kelpra_in "$prev" "$(_kelpra_valued "$path")"; then
        if _kelpra_in "$prev" "$(_kelpra_files "$path")"; then
            COMPREPLY=($(compgen -f -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$(_kelpra_choices "${path:+$path }$prev")" -- "$cur"))
        fi
        return 0
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_kelpra_options "$path")" -- "$cur"))
    else
        COMPREPLY=($(compgen -W "$(_kelpra_subcommands "$path")" -- "$cur"))
    fi
    return 0
}
complete -o filenames -F _kelpra kelpra
)sh";
    return script;
}

}  // namespace kelpra::tool
