#include "core/random.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "core/md5.h"
#include "core/timer.h"

enum {
  kMtWords = 624,
  kMtMiddle = 397,
  kKissLag = 41265
};

#define MT_UNSEEDED ((size_t)kMtWords + 1) /* above 624: never seeded */
#define KISS_BUILD E_NPOS                  /* the lag table must be built */

/* One set of generator state.  The process has one (s_state); the self-test
 * works on a second one so that it leaves the caller's sequences alone. */
typedef struct RandomState {
  uint32_t mt[kMtWords];
  size_t mtIndex; /* next word; kMtWords: twist due; above: never seeded */
  uint32_t kiss[kKissLag];
  size_t kissIndex; /* next word; KISS_BUILD, or kKissLag and above: refill due */
  uint32_t xs;      /* xorshift part */
  uint32_t cng;     /* congruential part */
  uint32_t carry;   /* multiply-with-carry carry, below 640 */
} RandomState;

typedef uint32_t (*Generator)(uint32_t n);

static RandomState s_state = {
    .mtIndex = MT_UNSEEDED, .kissIndex = KISS_BUILD, .xs = 521288629, .cng = 1236789, .carry = 362};
static RandomState s_scratch; /* the self-test's own state */
static Generator s_selected = ERandomKISS;

/* ---- Mersenne twister ---- */

/* The library's own seeding of the twister from 5489.  It is not the MT19937
 * reference's init_genrand; ETestRandom checks both. */
static void MtSeedDefault(RandomState *s)
{
  uint32_t x = 5489, w = 9;
  for (int i = 0; i < kMtWords; ++i) {
    x = x * (x + 1);
    w = w * 509845221u + 3;
    s->mt[i] = (w >> 10) + x;
  }
  s->mtIndex = kMtWords;
}

static void MtTwist(RandomState *s)
{
  uint32_t *mt = s->mt;
  int k = 0;
#define MT_MIX(hi, lo, far)                                                      \
  do {                                                                           \
    uint32_t y = ((hi) & 0x80000000u) | ((lo) & 0x7FFFFFFFu);                    \
    mt[k] = (far) ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);                    \
  } while (0)
  for (; k < kMtWords - kMtMiddle; ++k)
    MT_MIX(mt[k], mt[k + 1], mt[k + kMtMiddle]);
  for (; k < kMtWords - 1; ++k)
    MT_MIX(mt[k], mt[k + 1], mt[k + kMtMiddle - kMtWords]);
  MT_MIX(mt[kMtWords - 1], mt[0], mt[kMtMiddle - 1]);
#undef MT_MIX
  s->mtIndex = 0;
}

static uint32_t MtDraw(RandomState *s)
{
  if (s->mtIndex > kMtWords)
    MtSeedDefault(s);
  if (s->mtIndex >= kMtWords)
    MtTwist(s);
  uint32_t y = s->mt[s->mtIndex++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

/* ---- SUPER KISS ---- */

static uint32_t KissRefill(RandomState *s)
{
  uint32_t c = s->carry;
  for (int i = 0; i < kKissLag; ++i) {
    /* h * 640 + c in base 2^32 - 1 arithmetic, split into halves so that
     * nothing overflows 32 bits: z is half the low part, c the new carry. */
    uint32_t h = s->kiss[i];
    uint32_t z = ((h << 9) >> 1) + ((h << 7) >> 1) + (c >> 1);
    uint32_t low = c & 1u;
    c = (h >> 23) + (h >> 25) + (z >> 31);
    s->kiss[i] = ~((z << 1) + low);
  }
  s->carry = c;
  s->kissIndex = 1;
  return s->kiss[0];
}

static uint32_t KissDraw(RandomState *s)
{
  /* The order of the parts is that of the generator's definition as evaluated
   * by its original program: two xorshift steps, the table word (the table
   * built or refilled in between when due), the congruential step, the last
   * xorshift step. */
  s->xs ^= s->xs << 13;
  s->xs ^= s->xs >> 17;
  uint32_t word;
  if (s->kissIndex == KISS_BUILD) {
    for (int i = 0; i < kKissLag; ++i) {
      s->cng = 69069u * s->cng + 123u;
      s->xs ^= s->xs << 13;
      s->xs ^= s->xs >> 17;
      s->xs ^= s->xs << 5;
      s->kiss[i] = s->cng + s->xs;
    }
    word = KissRefill(s);
  } else if (s->kissIndex >= kKissLag) {
    word = KissRefill(s);
  } else {
    word = s->kiss[s->kissIndex++];
  }
  s->cng = 69069u * s->cng + 123u;
  s->xs ^= s->xs << 5;
  return word + s->cng + s->xs;
}

static uint32_t LoadLe32(const unsigned char *p)
{
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* Seeds SUPER KISS from the MD5 digest of `seed`. */
static void KissSeed(RandomState *s, const char *seed)
{
  unsigned char digest[16];
  EMD5Hash(digest, NULL, seed, E_NPOS);
  s->cng = LoadLe32(digest);
  s->xs = LoadLe32(digest + 12);
  s->carry = LoadLe32(digest + 6) % 640;
  s->kissIndex = KISS_BUILD;
}

/* ---- the runtime's rand ---- */

/* r (0 .. RAND_MAX) scaled to [0, n); exact in 64 bits since RAND_MAX < 2^32. */
static uint32_t StdScale(uint32_t r, uint32_t n)
{
  if (n == 0)
    return r;
  return (uint32_t)((uint64_t)r * n / ((uint64_t)RAND_MAX + 1));
}

/* ---- public interface ---- */

uint32_t ERandomMT(uint32_t n)
{
  uint32_t word = MtDraw(&s_state);
  return n == 0 ? word : word % n;
}

uint32_t ERandomStd(uint32_t n) { return StdScale((uint32_t)rand(), n); }

uint32_t ERandomKISS(uint32_t n)
{
  uint32_t draw = KissDraw(&s_state);
  return n == 0 ? draw : draw % n;
}

uint32_t ERandom(uint32_t n) { return s_selected(n); }

/* ASCII comparison without regard to case; locale-independent on purpose. */
static int KindIs(const char *kind, const char *name)
{
  for (; *name != '\0'; ++kind, ++name) {
    char ch = *kind;
    if (ch >= 'A' && ch <= 'Z')
      ch = (char)(ch - 'A' + 'a');
    if (ch != *name)
      return 0;
  }
  return *kind == '\0';
}

int ERandomInit(const char *kind, const char *seed)
{
  char clockSeed[64];
  if (seed == NULL) {
    time_t now = time(NULL);
    const char *local = ctime(&now); /* 24 characters and a newline */
    snprintf(clockSeed, sizeof clockSeed, "%s%Lg\n", local != NULL ? local : "", ETime());
    seed = clockSeed;
  }
  KissSeed(&s_state, seed);
  if (kind != NULL && KindIs(kind, "mt")) {
    for (int i = 0; i < kMtWords; ++i)
      s_state.mt[i] = KissDraw(&s_state);
    s_state.mtIndex = kMtWords;
    s_selected = ERandomMT;
  } else if (kind != NULL && KindIs(kind, "std")) {
    srand(KissDraw(&s_state));
    s_selected = ERandomStd;
  } else {
    s_selected = ERandomKISS;
  }
  return 0;
}

void ERandomReset(void)
{
  s_state.mtIndex = MT_UNSEEDED;
  s_state.kissIndex = KISS_BUILD;
  s_state.xs = 521288629;
  s_state.cng = 1236789;
  s_state.carry = 362;
  s_selected = ERandomKISS;
}

/* ---- self-test ---- */

/* Compares one answer; records the failure. */
static int Expect(const char *generator, uint32_t got, uint32_t expected)
{
  if (got == expected)
    return 0;
  return ESetError(E_INVALID, "Random generator %s gives %u instead of %u.", generator,
                   (unsigned)got, (unsigned)expected);
}

/* Draws `count` numbers and gives the last. */
static uint32_t NthKiss(RandomState *s, size_t count)
{
  uint32_t last = 0;
  for (size_t i = 0; i < count; ++i)
    last = KissDraw(s);
  return last;
}

static uint32_t NthMt(RandomState *s, size_t count)
{
  uint32_t last = 0;
  for (size_t i = 0; i < count; ++i)
    last = MtDraw(s);
  return last;
}

int ETestRandom(void)
{
  RandomState *s = &s_scratch;
  int result = 0;

  /* MT19937 reference seeding (init_genrand) of 5489: its 10000th number is
   * the published 4123659995; this checks the recurrence and the tempering. */
  s->mt[0] = 5489;
  for (uint32_t i = 1; i < kMtWords; ++i)
    s->mt[i] = 1812433253u * (s->mt[i - 1] ^ (s->mt[i - 1] >> 30)) + i;
  s->mtIndex = kMtWords;
  if (result == 0)
    result = Expect("mt", NthMt(s, 10000), 4123659995u);

  /* The library's own seeding from 5489, first and 1000th number. */
  s->mtIndex = MT_UNSEEDED;
  if (result == 0)
    result = Expect("mt", MtDraw(s), 643647759u);
  if (result == 0)
    result = Expect("mt", NthMt(s, 999), 2109017686u);

  /* SUPER KISS from its start values: the first draw builds the table; the
   * 41266th is the first after a refill. */
  s->kissIndex = KISS_BUILD;
  s->xs = 521288629;
  s->cng = 1236789;
  s->carry = 362;
  if (result == 0)
    result = Expect("kiss", KissDraw(s), 1953147260u);
  if (result == 0)
    result = Expect("kiss", NthKiss(s, kKissLag), 4115144830u);
  if (result == 0)
    result = Expect("kiss", NthKiss(s, 1000000 - kKissLag - 1), 2856080865u);

  /* Seeded from a text, which also checks the MD5 seeding. */
  KissSeed(s, "Kivora");
  if (result == 0)
    result = Expect("kiss", NthKiss(s, 100000), 373667327u);

  /* rand's values are the runtime's; the library's part is the scaling. */
  if (result == 0)
    result = Expect("std", StdScale(0, 10), 0);
  if (result == 0)
    result = Expect("std", StdScale((uint32_t)RAND_MAX, 10), 9);
  if (result == 0)
    result = Expect("std", StdScale((uint32_t)(((uint64_t)RAND_MAX + 1) / 2), 10), 5);
  if (result == 0)
    result = Expect("std", StdScale(12345, 0), 12345);
  return result;
}
