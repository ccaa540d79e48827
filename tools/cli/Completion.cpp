/*
 * Generates the bash completion script from the tool's CLI11 command tree, and lists the machine's
 * addresses that the script asks for while completing. collect walks the tree into a map of Level
 * records keyed by subcommand path, and bashCompletion prints those as shell functions holding one
 * `case` each, followed by fixed shell code that calls them. Address kinds link the two halves: a
 * value marked "@" and its kinds makes the script run `completion addresses` and keep the lines of
 * completionAddresses whose first word is one of those kinds.
 */
#include "tools/cli/Completion.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>
#include <vector>

#include "tools/view/ConfigView.h"

namespace kelpra::tool {

namespace {

// What the completion knows of one subcommand, by its path of names ("", "lab", "lab fault").
struct Level {
    std::vector<std::string> subcommands;
    std::vector<std::string> options;   // every name of every option
    // The script needs these to step over an option's value, which could otherwise be taken for a
    // subcommand or counted as an argument.
    std::vector<std::string> valued;    // the names of options that take a value
    // option name -> its values, blank-separated, or "@" and the address kinds it takes
    std::map<std::string, std::string> choices;
    std::vector<std::string> files;     // option names whose value is a file name
    // The index, from 0, is the N of the script's "PATH N" lookup, so an argument with nothing to
    // offer still takes its place here as an empty string.
    std::vector<std::string> arguments;  // what each argument takes, as `choices` gives it
    bool lastRepeats = false;            // the last argument takes several words
};

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

// The members of an IsMember check, which describes itself as "{a,b,c}"; empty otherwise.
std::string memberWords(CLI::Option& option) {
    std::string description;
    try {
        // Only the first validator is looked at, here and in valueWords. An option without one
        // makes CLI11 throw OptionNotFound, which here means there is no set of words.
        description = option.get_validator(0)->get_description();
    } catch (const CLI::OptionNotFound&) {
        return "";
    }
    if (description.size() < 2 || description.front() != '{' || description.back() != '}')
        return "";
    // "{on,off}" becomes "on off". A choice that itself held a comma or a blank would be offered
    // as separate words.
    std::string words = description.substr(1, description.size() - 2);
    for (char& c : words) {
        if (c == ',')
            c = ' ';
    }
    return words;
}

// What the completion offers for a value of `option`: the words of a set, or "@" and the
// kinds of address it takes; empty for anything else.
std::string valueWords(CLI::Option& option) {
    if (std::string members = memberWords(option); !members.empty())
        return members;
    std::string name;
    try {
        name = option.get_validator(0)->get_name();
    } catch (const CLI::OptionNotFound&) {
    }
    // The prefix is 8 characters long, so "address:adapter device" gives "@adapter device". This
    // relies on the name that addressCheck builds. With no validator the name is empty and the
    // tests fall through to the option's own name.
    if (name.rfind("address:", 0) == 0)
        return "@" + name.substr(8);
    if (name.rfind("words:", 0) == 0)
        return name.substr(6);
    // The lab's disks and controllers.
    if (option.get_name() == "DISK")
        return "@device";
    if (option.get_name() == "CONTROLLER")
        return "@adapter";
    return "";
}

// File completion hangs on the type name alone: a new option whose value is a file gets it only by
// using one of these four.
bool namesAFile(const std::string& typeName) {
    return typeName == "FILE" || typeName == "PATH" || typeName == "PROGRAM" || typeName == "TOPOLOGY";
}

void collect(CLI::App& app, const std::string& path, std::map<std::string, Level>& levels) {
    // The reference stays good while the recursion below adds entries, because inserting into a
    // std::map does not move the existing ones.
    Level& level = levels[path];
    for (CLI::Option* option : app.get_options()) {
        // Only a positional without any option name counts as an argument; one that also has a
        // long or short name is listed under that name.
        if (option->get_positional() && option->get_lnames().empty() && option->get_snames().empty()) {
            level.arguments.push_back(valueWords(*option));
            // Overwritten for each positional, so the last one decides.
            level.lastRepeats = option->get_expected_max() > 1;
            continue;
        }
        std::vector<std::string> names;
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
        // A flag expects no value, so its minimum is 0. An option whose value may be left out also
        // counts as taking none, and the word after it is then read as a subcommand or an
        // argument.
        const bool takesValue = option->get_expected_min() > 0;
        const std::string members = takesValue ? valueWords(*option) : "";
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
    // CLI11 leaves a subcommand with an empty group out of the help; the completion hides it too,
    // along with everything below it. Paths grow by one name per level: "", "lab", "lab fault".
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
        const std::string words = field(level);
        // A path with no words gets no branch, so the shell function prints nothing for it. The
        // words land inside double quotes in the script, so a quote, a dollar sign or a backquote
        // in a name would be interpreted by bash.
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
    // The function names given here are the ones the fixed shell code below calls; renaming one
    // means changing both.
    script += caseFunction("_kelpra_subcommands", levels, [](const Level& l) { return joined(l.subcommands); });
    script += caseFunction("_kelpra_options", levels, [](const Level& l) { return joined(l.options); });
    script += caseFunction("_kelpra_valued", levels, [](const Level& l) { return joined(l.valued); });
    script += caseFunction("_kelpra_files", levels, [](const Level& l) { return joined(l.files); });
    script += "_kelpra_choices() {\n    case \"$1\" in\n";
    // The key is the path, a blank and the option, but the bare option at the top level. The
    // script builds it the same way with "${path:+$path }$prev".
    for (const auto& [path, level] : levels) {
        for (const auto& [option, words] : level.choices)
            script += "        \"" + path + (path.empty() ? "" : " ") + option + "\") echo \"" + words + "\" ;;\n";
    }
    script += "    esac\n}\n";
    // "PATH N": what the Nth argument of the subcommand PATH takes; "PATH +" past the last,
    // where the last takes several.
    script += "_kelpra_argument() {\n    case \"$1\" in\n";
    // Here the blank stays even for the empty path, so the top level's first argument is " 0",
    // just as the script's "$path $arguments" spells it.
    for (const auto& [path, level] : levels) {
        for (size_t i = 0; i < level.arguments.size(); ++i) {
            if (!level.arguments[i].empty())
                script += "        \"" + path + " " + std::to_string(i) + "\") echo \"" + level.arguments[i] + "\" ;;\n";
        }
        // lastRepeats is set only after an argument was added, so back() has an element. With two
        // arguments of which the last repeats, the third word looks up "PATH 2", finds nothing,
        // and falls back to "PATH +".
        if (level.lastRepeats && !level.arguments.back().empty())
            script += "        \"" + path + " +\") echo \"" + level.arguments.back() + "\" ;;\n";
    }
    script += "    esac\n}\n";
    // The delimiter `sh` is needed because the shell code itself contains `)"`, which would end a
    // plain raw string. For "kelpra lab fault " the loop over the earlier words makes the path
    // "lab" and then "lab fault"; any other word that is neither an option nor an option's value
    // raises the argument count, which starts again at 0 with each subcommand. When bash splits at
    // colons and "0:0:1" has been typed, the head "0:0:" is cut from each reply, so "0:0:12" is
    // offered as "12".
    script += R"sh(
# Whether word $1 is one of the words in $2.
_kelpra_in() {
    local word
    for word in $2; do
        [[ $word == "$1" ]] && return 0
    done
    return 1
}

# The machine's addresses of the kinds in $1, asked of the tool as the words in "${words[@]}"
# name the machine (--machine), else as KELPRA_MACHINE or the built-in lab gives it.
_kelpra_addresses() {
    local machine=() i kind address
    for ((i = 1; i < ${#words[@]} - 1; i++)); do
        case ${words[i]} in
            --machine) machine=(--machine "${words[i + 1]}") ;;
            --machine=*) machine=("${words[i]}") ;;
        esac
    done
    "${words[0]}" "${machine[@]}" completion addresses 2>/dev/null | while read -r kind address; do
        _kelpra_in "$kind" "$1" && echo "$address"
    done
}

# COMPREPLY from the words in $1 that begin with $cur. bash parts a word at a colon, so an
# address is offered without what comes before the last colon typed.
_kelpra_offer() {
    local reply typed_head=""
    [[ $COMP_WORDBREAKS == *:* && $cur == *:* ]] && typed_head=${cur%"${cur##*:}"}
    COMPREPLY=()
    for reply in $(compgen -W "$1" -- "$cur"); do
        COMPREPLY+=("${reply#"$typed_head"}")
    done
}

# The values of $1 (an option's or an argument's): its words, or the machine's addresses.
_kelpra_values() {
    if [[ $1 == @* ]]; then
        _kelpra_offer "$(_kelpra_addresses "${1#@}")"
    else
        _kelpra_offer "$1"
    fi
}

_kelpra() {
    # The words as typed, colons included: from the line up to the cursor where bash gives it.
    local words=("${COMP_WORDS[@]:0:COMP_CWORD+1}")
    if [[ -n ${COMP_LINE:-} ]]; then
        read -ra words <<< "${COMP_LINE:0:COMP_POINT}"
        [[ ${COMP_LINE:0:COMP_POINT} == *[[:space:]] || ${#words[@]} -eq 0 ]] && words+=("")
    fi
    local last=$((${#words[@]} - 1))
    local cur=${words[last]} path="" word i arguments=0
    COMPREPLY=()
    # The subcommand path so far, and how many arguments it has been given; an option's value
    # is not taken for a subcommand.
    for ((i = 1; i < last; i++)); do
        word=${words[i]}
        if [[ $word == -* ]]; then
            [[ $word != *=* ]] && _kelpra_in "$word" "$(_kelpra_valued "$path")" && ((i++))
        elif _kelpra_in "$word" "$(_kelpra_subcommands "$path")"; then
            path=${path:+$path }$word
            arguments=0
        else
            ((arguments++))
        fi
    done
    local prev=""
    ((last > 0)) && prev=${words[last - 1]}
    if [[ $prev == -* ]] && _kelpra_in "$prev" "$(_kelpra_valued "$path")"; then
        if _kelpra_in "$prev" "$(_kelpra_files "$path")"; then
            COMPREPLY=($(compgen -f -- "$cur"))
        else
            _kelpra_values "$(_kelpra_choices "${path:+$path }$prev")"
        fi
        return 0
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_kelpra_options "$path")" -- "$cur"))
        return 0
    fi
    local takes
    takes=$(_kelpra_argument "$path $arguments")
    [[ -z $takes ]] && takes=$(_kelpra_argument "$path +")
    if [[ -n $takes ]]; then
        _kelpra_values "$takes"
    else
        COMPREPLY=($(compgen -W "$(_kelpra_subcommands "$path")" -- "$cur"))
    fi
    return 0
}
complete -o filenames -F _kelpra kelpra
)sh";
    return script;
}

std::string completionAddresses(const ConfigView& view) {
    std::string lines;
    const auto add = [&lines](const char* kind, const std::string& address) {
        // The script reads each line back as a kind, a blank and an address, so a kind must be a
        // single word and match one that addressCheck names.
        lines += std::string(kind) + " " + address + "\n";
    };
    std::vector<int32_t> adapters;
    for (const ControllerView& c : view.controllers) adapters.push_back(c.id);
    for (int32_t silent : view.silentControllers()) adapters.push_back(silent);
    // Silent controllers were appended after the others; sorting puts them in their numeric place.
    std::sort(adapters.begin(), adapters.end());
    for (int32_t id : adapters) {
        add("adapter", std::to_string(id));
        const ControllerView* c = view.findController(id);
        // An id without an entry in the view, as a silent controller may be, yields its adapter
        // line alone.
        if (!c)
            continue;
        for (const ChannelView& channel : c->channels) add("channel", channel.address());
        for (const VolumeView& v : c->volumes) {
            add("array", v.arrayAddress());
            // A volume without a logical drive is offered as an array only.
            if (v.hasLogicalDrive())
                add("logical", v.address());
        }
        std::vector<std::string> devices;
        for (const DiskView& d : c->disks) devices.push_back(d.address());
        for (const TapeView& t : c->tapes) devices.push_back(t.address());
        for (const EnclosureView& e : c->enclosures) devices.push_back(e.address());
        // A target listed under several logical units is one address.
        std::sort(devices.begin(), devices.end());
        // unique drops only neighbouring duplicates, so the sort has to come first. It orders by
        // text, which puts "0:0:10" before "0:0:2".
        devices.erase(std::unique(devices.begin(), devices.end()), devices.end());
        for (const std::string& device : devices) add("device", device);
    }
    return lines;
}

}  // namespace kelpra::tool
