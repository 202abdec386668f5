// A small, badly laid-out C++ file: run tresk-format on it to see what it does.
#include <vector>
#include "sample.h"
#include <algorithm>
#include <string>
namespace demo {
struct  Point{int x;int y;};
static int   sumOfSquares( const std::vector<Point>&points ){
int total=0;
for(const Point &p:points){ total+=p.x*p.x+p.y*p.y; }
    return total;}
std::string describe(int value) { if (value > 100) return "large"; else if (value > 10) return "medium"; return "small"; }
}
int main(){std::vector<demo::Point> points={{1,2},{3,4},{5,6}};
  return demo::describe(demo::sumOfSquares(points))=="large"?0:1;
}
