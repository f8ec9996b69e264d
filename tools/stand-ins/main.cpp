// Writes a stand-in for a shared library: an assembly file that defines every symbol a given importer takes
// from the library (functions that return 0, zeroed objects of the library's own sizes) and the version script
// that gives those symbols the versions the importer asks for. Loaded in the library's place, the stand-in
// satisfies the importer's links without bringing in the library and everything it links in turn.
//   quorvane-make-stand-in IMPORTER OUTPUT.s OUTPUT.map LIBRARY [MORE_LIBRARIES...]
// The first library names the stand-in; further libraries are ones the first brings in whose symbols the
// importer uses too.

#include <elf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One 64-bit little-endian ELF file read whole, with the dynamic symbol table and its versions at hand.
class ElfFile {
public:
    // Reads the file whole, then checks its identification, gathers every section header and finds
    // the dynamic symbol table, the string table its names come from and the optional table of
    // version indexes; a file that is not 64-bit little-endian ELF, or has no dynamic symbols,
    // throws.
    explicit ElfFile(const std::string &path)
        : m_path(path)
    {
        std::ifstream in(path, std::ios::binary);
        m_bytes.assign(std::istreambuf_iterator<char>(in), {});
        // The size is checked first so that the identification bytes read next always lie inside
        // the file.
        if (m_bytes.size() < sizeof(Elf64_Ehdr) || std::memcmp(m_bytes.data(), ELFMAG, SELFMAG) != 0 ||
            m_bytes[EI_CLASS] != ELFCLASS64 || m_bytes[EI_DATA] != ELFDATA2LSB)
            throw std::runtime_error(path + " is not a 64-bit little-endian ELF file");
        const auto *header = at<Elf64_Ehdr>(0);
        for (int i = 0; i < header->e_shnum; ++i) {
            // Section headers follow one another every e_shentsize bytes from e_shoff; at() throws
            // if a header would run past the end of the file.
            const auto *section = at<Elf64_Shdr>(header->e_shoff + static_cast<size_t>(i) * header->e_shentsize);
            m_sections.push_back(section);
        }
        m_symbols = section(SHT_DYNSYM);
        if (!m_symbols)
            throw std::runtime_error(path + " has no dynamic symbols");
        // The symbol table's sh_link is the index of the section holding its names; at() on the
        // vector throws if that index is out of range.
        m_strings = m_sections.at(m_symbols->sh_link);
        // May stay null, and then no symbol gets a version.
        m_versions = section(SHT_GNU_versym);
    }

    // One global or weak dynamic symbol; defined tells a definition from an import, and size is
    // st_size as the file gives it.
    struct Symbol {
        std::string name;
        std::string version; // the version the importer asks for; empty: any
        bool defined = false;
        unsigned char type = STT_NOTYPE;
        size_t size = 0;
    };

    std::vector<Symbol> symbols() const
    {
        const std::map<int, std::string> needed = neededVersions();
        std::vector<Symbol> result;
        const size_t count = m_symbols->sh_size / sizeof(Elf64_Sym);
        // Entry 0 of a symbol table is the reserved null symbol, so the walk starts at 1.
        for (size_t i = 1; i < count; ++i) {
            const auto *symbol = at<Elf64_Sym>(m_symbols->sh_offset + i * sizeof(Elf64_Sym));
            const unsigned char binding = ELF64_ST_BIND(symbol->st_info);
            if (binding != STB_GLOBAL && binding != STB_WEAK)
                continue;
            Symbol entry;
            entry.name = text(m_strings, symbol->st_name);
            entry.defined = symbol->st_shndx != SHN_UNDEF;
            entry.type = ELF64_ST_TYPE(symbol->st_info);
            entry.size = symbol->st_size;
            // Only undefined symbols get a version, because a version index is looked up only
            // among the versions the file asks of its libraries.
            if (m_versions && !entry.defined) {
                // Entry i of the version table belongs to symbol i; masking with 0x7fff drops the
                // top bit and keeps the index, so 0x8003 becomes 3, which is then matched against
                // vna_other; an index not found leaves the version empty.
                const int index = *at<Elf64_Half>(m_versions->sh_offset + i * sizeof(Elf64_Half)) & 0x7fff;
                const auto found = needed.find(index);
                if (found != needed.end())
                    entry.version = found->second;
            }
            result.push_back(entry);
        }
        return result;
    }

private:
    // Every read of a structure goes through here, so a truncated file throws instead of reading
    // past the buffer.
    template <typename T> const T *at(size_t offset) const
    {
        if (offset + sizeof(T) > m_bytes.size())
            throw std::runtime_error(m_path + " is cut short");
        return reinterpret_cast<const T *>(m_bytes.data() + offset);
    }

    const Elf64_Shdr *section(Elf64_Word type) const
    {
        for (const Elf64_Shdr *candidate : m_sections) {
            if (candidate->sh_type == type)
                return candidate;
        }
        return nullptr;
    }

    // strnlen is bounded by the end of the file, so a name with no terminating zero stops there.
    std::string text(const Elf64_Shdr *strings, size_t offset) const
    {
        if (strings->sh_offset + offset >= m_bytes.size())
            throw std::runtime_error(m_path + " names a symbol outside its strings");
        const char *start = m_bytes.data() + strings->sh_offset + offset;
        return std::string(start, strnlen(start, m_bytes.size() - strings->sh_offset - offset));
    }

    // The version names the file asks of its libraries, by version index.
    std::map<int, std::string> neededVersions() const
    {
        std::map<int, std::string> names;
        // The needs form a chain: vn_aux leads from each need to its first aux entry, vna_next and
        // vn_next are offsets relative to the current entry, and zero ends a chain.
        const Elf64_Shdr *needs = section(SHT_GNU_verneed);
        if (!needs)
            return names;
        const Elf64_Shdr *strings = m_sections.at(needs->sh_link);
        size_t offset = needs->sh_offset;
        for (;;) {
            const auto *need = at<Elf64_Verneed>(offset);
            size_t auxOffset = offset + need->vn_aux;
            for (int i = 0; i < need->vn_cnt; ++i) {
                const auto *aux = at<Elf64_Vernaux>(auxOffset);
                names[aux->vna_other & 0x7fff] = text(strings, aux->vna_name);
                if (!aux->vna_next)
                    break;
                auxOffset += aux->vna_next;
            }
            if (!need->vn_next)
                break;
            offset += need->vn_next;
        }
        return names;
    }

    std::string m_path;
    std::vector<char> m_bytes;
    std::vector<const Elf64_Shdr *> m_sections;
    const Elf64_Shdr *m_symbols = nullptr;
    const Elf64_Shdr *m_strings = nullptr;
    const Elf64_Shdr *m_versions = nullptr;
};

// The same quoted form of a name is written into the assembly and into the version script.
std::string quoted(const std::string &name)
{
    return '"' + name + '"';
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: quorvane-make-stand-in IMPORTER OUTPUT.s OUTPUT.map LIBRARY [LIBRARY...]\n");
        return 2;
    }
    try {
        // emplace keeps the first definition of a name, so when several libraries define it, the
        // one named earliest from argv[4] on gives its type and size.
        std::map<std::string, ElfFile::Symbol> offered;
        for (int i = 4; i < argc; ++i) {
            for (const auto &symbol : ElfFile(argv[i]).symbols()) {
                if (symbol.defined)
                    offered.emplace(symbol.name, symbol);
            }
        }
        std::string assembly = ".text\n";
        std::map<std::string, std::vector<std::string>> byVersion;
        std::set<std::string> written;
        // Each import of the importer that some given library defines is written once; the
        // importer's own definitions, names nobody offers and repeated names are skipped.
        for (const auto &wanted : ElfFile(argv[1]).symbols()) {
            const auto found = offered.find(wanted.name);
            if (wanted.defined || found == offered.end() || !written.insert(wanted.name).second)
                continue;
            const std::string name = quoted(wanted.name);
            switch (found->second.type) {
            case STT_FUNC:
            case STT_GNU_IFUNC:
                assembly +=
                    ".globl " + name + "\n.type " + name + ",@function\n" + name + ":\n\txor %eax,%eax\n\tret\n";
                break;
            case STT_OBJECT: {
                // Objects get at least 8 bytes: a size of 0 becomes 8, while 24 stays 24.
                const std::string size = std::to_string(std::max<size_t>(found->second.size, 8));
                assembly += ".data\n.balign 16\n.globl " + name + "\n.type " + name + ",@object\n.size " + name + "," +
                            size + "\n" + name + ":\n\t.zero " + size + "\n.text\n";
                break;
            }
            default:
                // Any other symbol type, such as TLS or no type at all, stops the whole run.
                throw std::runtime_error(wanted.name + " is neither a function nor an object");
            }
            byVersion[wanted.version].push_back(name);
        }
        if (written.empty())
            throw std::runtime_error(std::string(argv[1]) + " takes nothing from " + argv[4]);
        // Marks the output as not needing an executable stack.
        assembly += ".section .note.GNU-stack,\"\",@progbits\n";

        // Symbols asked for without a version go with the first version (any version satisfies them).
        std::vector<std::string> unversioned = byVersion[""];
        byVersion.erase("");
        std::string script;
        // With no versions asked for, one anonymous node exports every name and hides everything
        // else.
        if (byVersion.empty()) {
            script = "{ global:";
            for (const auto &name : unversioned)
                script += " " + name + ";";
            script += " local: *; };\n";
        } else {
            bool first = true;
            // byVersion is ordered by name, so for versions "A" and "B" the output is: A { global:
            // its names plus the unversioned ones; local: *; }; then B { global: its names; };.
            for (auto &[version, names] : byVersion) {
                if (first)
                    names.insert(names.end(), unversioned.begin(), unversioned.end());
                script += version + " { global:";
                for (const auto &name : names)
                    script += " " + name + ";";
                script += first ? " local: *; };\n" : " };\n";
                first = false;
            }
        }
        // Both files are written the same way; a failed flush names the path that could not be
        // written.
        for (const auto &[path, content] : {std::pair{argv[2], &assembly}, std::pair{argv[3], &script}}) {
            std::ofstream out(path);
            out << *content;
            if (!out.flush())
                throw std::runtime_error(std::string("cannot write ") + path);
        }
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "quorvane-make-stand-in: %s\n", error.what());
        return 1;
    }
}
