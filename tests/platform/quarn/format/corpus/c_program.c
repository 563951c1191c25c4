/* A small C program: typedefs, function pointers, designated initialisers,
   casts, goto and a macro with continuation lines. */
#include <stdio.h>
#include <stdlib.h>

/* The do/while (0) makes the macro one statement that takes a semicolon, and #cond prints the
   condition as written. A function using it needs a label named fail. */
#define CHECK(cond)                          \
  do {                                       \
    if (!(cond)) {                           \
      fprintf(stderr, "failed: %s\n", #cond); \
      goto fail;                             \
    }                                        \
  } while (0)

typedef struct node {
  int value;
  struct node *next;
} node_t;

typedef int (*compare_fn)(const void *, const void *);

static const struct {
  const char *name;
  int weight;
} kTable[] = {
    {.name = "one", .weight = 1},
    {.name = "two", .weight = 2},
};

static int by_value(const void *a, const void *b) {
  const node_t *x = (const node_t *)a;
  const node_t *y = (const node_t *)b;
  /* Yields -1, 0 or 1 without subtracting the values, which could overflow: 2 against 5 gives 0 -
     1 = -1. */
  return (x->value > y->value) - (x->value < y->value);
}

int main(int argc, char **argv) {
  compare_fn cmp = by_value;
  node_t *nodes = malloc(sizeof(node_t) * (size_t)argc);
  CHECK(nodes != NULL);
  for (int i = 0; i < argc; ++i) {
    nodes[i].value = (int)strtol(argv[i], NULL, 10);
    /* With argc 3, nodes 0 and 1 point to their successors and node 2 gets NULL. */
    nodes[i].next = i + 1 < argc ? &nodes[i + 1] : NULL;
  }
  qsort(nodes, (size_t)argc, sizeof *nodes, cmp);
  printf("%d %s\n", nodes[0].value, kTable[0].name);
  free(nodes);
  return 0;
fail:
  return 1;
}
