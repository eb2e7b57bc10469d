// The input of the all-numbers benchmark: COUNT lines, one third mobile
// numbers (90% in blocks of the block table), one third landlines of the
// table's area codes (national forms of 7 or 8 digits, a tenth of them
// international, +86 ...), one third service numbers of every class, in a
// shuffled order. The same seed gives the same file on every machine
// (mt19937_64 is fully specified; no library distribution is used).
//
//   bench_all_numbers_input TABLE COUNT SEED > numbers.txt
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: bench_all_numbers_input TABLE COUNT SEED\n", stderr);
    return 2;
  }
  std::ifstream table(argv[1]);
  const long count = std::atol(argv[2]);
  std::mt19937_64 random(std::strtoull(argv[3], nullptr, 10));

  std::vector<std::uint32_t> blocks;
  std::set<std::string> codes;
  std::string line;
  std::getline(table, line);  // num province city zip areacode carrier
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string num, province, city, zip, code;
    std::getline(fields, num, '\t');
    std::getline(fields, province, '\t');
    std::getline(fields, city, '\t');
    std::getline(fields, zip, '\t');
    std::getline(fields, code, '\t');
    blocks.push_back(static_cast<std::uint32_t>(std::strtoul(num.c_str(), nullptr, 10)));
    codes.insert(code);
  }
  if (blocks.empty() || codes.empty() || count < 0) {
    std::fprintf(stderr, "bench_all_numbers_input: no usable rows in %s\n", argv[1]);
    return 1;
  }
  const std::vector<std::string> code_list(codes.begin(), codes.end());
  const char* const services[] = {"110",   "119",   "120",   "122",   "12110", "12345",
                                  "12315", "114",   "10086", "10010", "10000", "10099",
                                  "95588", "95555", "96110", "951234"};

  std::string out;
  char text[32];
  for (long i = 0; i < count; ++i) {
    switch (random() % 3) {
      case 0:  // mobile
        if (random() % 10 != 0) {
          std::snprintf(text, sizeof text, "%07u%04u\n", blocks[random() % blocks.size()],
                        static_cast<unsigned>(random() % 10000));
        } else {
          std::snprintf(text, sizeof text, "1%010llu\n",
                        static_cast<unsigned long long>(random() % 10000000000ull));
        }
        break;
      case 1: {  // landline
        const std::string& code = code_list[random() % code_list.size()];
        const bool eight = code.size() == 3 || random() % 2 == 0;
        const unsigned subscriber = static_cast<unsigned>(eight ? 20000000 + random() % 80000000
                                                                : 2000000 + random() % 8000000);
        if (random() % 10 == 0) {
          std::snprintf(text, sizeof text, "+86%s%u\n", code.c_str() + 1, subscriber);
        } else {
          std::snprintf(text, sizeof text, "%s%u\n", code.c_str(), subscriber);
        }
        break;
      }
      default:  // service
        if (random() % 4 == 0) {
          std::snprintf(text, sizeof text, "%s%07u\n", random() % 2 ? "400" : "800",
                        static_cast<unsigned>(random() % 10000000));
        } else {
          std::snprintf(text, sizeof text, "%s\n", services[random() % std::size(services)]);
        }
    }
    out += text;
  }
  return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0
             ? 0
             : 1;
}
