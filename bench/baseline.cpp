// The benchmark's yardstick, never part of the product: the straightforward program, each token
// pulled from a stream with operator>> into a std::string and ranked as it comes.
#include <fstream>
#include <iostream>
#include <string>

int main() {
  std::ifstream input("liczby.txt");
  if (!input.is_open()) {
    std::cout << "Problem z otwarciem pliku \"liczby.txt\"";
    return 0;
  }
  std::string current;
  input >> current;
  std::string largest = current;
  std::string smallest = largest;
  int smallest_row = 1;
  int largest_row = 1;
  for (int row = 2; row <= 1000; ++row) {
    input >> current;
    if (current.size() > largest.size() ||
        (current.size() == largest.size() && current > largest)) {
      largest = current;
      largest_row = row;
    }
    if (current.size() < smallest.size() ||
        (current.size() == smallest.size() && current < smallest)) {
      smallest = current;
      smallest_row = row;
    }
  }
  std::cout << "Najmniejsza znajduje sie we wierszu: " << smallest_row << std::endl;
  std::cout << "Najwieksza znajduje sie we wierszu: " << largest_row << std::endl;
  std::cin.get();
  input.close();
  return 0;
}
