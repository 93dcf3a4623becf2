// Casts, plain types and calls where words and blank runs decide the places.
typedef unsigned long ulong_t;
typedef struct node { struct node* next; } node_t;
    size_t    count = (size_t)   total;
  int   (*handler)(int, char**) = nullptr;
	uint32_t mask = static_cast<uint32_t>( value ) ;
auto x = (unsigned    int)y + (long)(z);   /* (int) in a comment */
void  (*table[4])(void);
  pthread_mutex_t lock; my_type_t   v{3};
Widget w(  1, 2 ); Widget   u{ 4 };
  std::vector<int>   values = { 1, 2, 3 };
ns::inner::Type::method(  arg  )  ;
  long long   big = 0x7fffffffLL;   short s; signed char c = 'a';
if(x)return  y;  else  return(z);
double  d=1.5e3 ; float f = .5f ;
  const char* s2 = R"re(raw (text) here)re";
  Outer<Inner<int>>   nested;
int	tabbed	(	int	a	);
é = unicode_name_t(1);  x_t  ;
