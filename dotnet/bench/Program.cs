// Times the .NET library against a plain C# reader on the same 4096-line
// file, in paired rounds of about 20 ms for each operation: within a round
// the operations take turns, one call each in a new random order every
// turn, so that a busy machine slows them alike. The figure is the median
// of the per-round ratios, library / plain, with the least and the
// greatest. Below 1, the library is faster.
//
//   library: ComputerList.Read(path), then every computer's name
//   plain:   File.ReadLines(path), each line Split('\t') into a
//            List<(string, string)>, then every name
//   and for context the library's read alone: ComputerList.Read(path),
//            its count, and its release, no computer made
//
// Usage: dotnet_read [--rounds=R] (the library's modules on LD_LIBRARY_PATH)
using System.Diagnostics;
using System.Text;
using ZelComputerItem;

const int Lines = 4096;
const double BatchSeconds = 0.02;
int rounds = 21;
foreach (string arg in args)
    if (arg.StartsWith("--rounds="))
        rounds = int.Parse(arg["--rounds=".Length..]);

string path = Path.Combine(Path.GetTempPath(), $"zel-dotnet-bench-{Environment.ProcessId}.txt");
try
{
    MakeInput(path);
    var operations = new (string Name, Func<string, long> Run)[]
    {
        ("library: read + names", Library),
        ("plain C#: ReadLines + Split + names", Plain),
        ("library: the read alone", ReadAlone),
    };
    if (Library(path) != Plain(path))
        throw new InvalidOperationException("the two readers disagree");
    // Warm-up until the JIT's tiers have settled: nothing compiled for
    // half a second (tiered compilation promotes hot methods in the
    // background, through instrumented code, for a second or more).
    var warming = Stopwatch.StartNew();
    long compiled = -1;
    var quiet = Stopwatch.StartNew();
    while (quiet.Elapsed.TotalSeconds < 0.5 || warming.Elapsed.TotalSeconds < 1)
    {
        foreach (var op in operations)
            op.Run(path);
        long now = System.Runtime.JitInfo.GetCompiledMethodCount();
        if (now != compiled)
        {
            compiled = now;
            quiet.Restart();
        }
    }
    Console.WriteLine($"warm-up: {warming.Elapsed.TotalSeconds:F1} s, {compiled} methods compiled; " +
        $"one process, one GC for all: {(System.Runtime.GCSettings.IsServerGC ? "server" : "workstation")}, " +
        $"{System.Runtime.GCSettings.LatencyMode}; .NET {Environment.Version}");

    var random = new Random(1);
    var perRound = new List<double[]>();
    for (int round = 0; round < rounds; round++)
    {
        var totals = new double[operations.Length];
        var calls = new int[operations.Length];
        var clock = Stopwatch.StartNew();
        while (clock.Elapsed.TotalSeconds < BatchSeconds * operations.Length)
        {
            foreach (int i in Enumerable.Range(0, operations.Length).OrderBy(_ => random.Next()))
            {
                long start = Stopwatch.GetTimestamp();
                operations[i].Run(path);
                totals[i] += Stopwatch.GetElapsedTime(start).TotalMilliseconds * 1e6;
                calls[i]++;
            }
        }
        perRound.Add(totals.Select((t, i) => t / calls[i]).ToArray());
    }

    Console.WriteLine($"{rounds} rounds, {Lines} lines; ns per call, median and range ((max - min) / median)");
    for (int i = 0; i < operations.Length; i++)
    {
        double[] times = perRound.Select(r => r[i]).ToArray();
        double median = Median(times);
        Console.WriteLine($"   {operations[i].Name,-40} {median / 1e3,9:F1} us {(times.Max() - times.Min()) / median * 100,5:F0}%");
    }
    PrintRatio("library / plain C# reader", perRound.Select(r => r[0] / r[1]).ToArray());
    // For context: what the read through the library's calls takes before
    // any computer is made, the part no change of the .NET face can cut.
    PrintRatio("the read alone / plain C# reader", perRound.Select(r => r[2] / r[1]).ToArray());
}
finally
{
    File.Delete(path);
}

static void PrintRatio(string what, double[] ratios) =>
    Console.WriteLine($"   {what,-40} median {Median(ratios):F2}  min {ratios.Min():F2}  max {ratios.Max():F2}");

static double Median(double[] values)
{
    double[] sorted = values.OrderBy(v => v).ToArray();
    int n = sorted.Length;
    return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

static long Library(string path)
{
    long touched = 0;
    using var list = ComputerList.Read(path);
    foreach (Computer computer in list)
        touched += computer.Name.Length;
    return touched;
}

static long ReadAlone(string path)
{
    using var list = ComputerList.Read(path);
    return list.Count;
}

static long Plain(string path)
{
    var computers = new List<(string Ip, string Name)>();
    foreach (string line in File.ReadLines(path))
    {
        string[] fields = line.Split('\t');
        if (fields.Length >= 2)
            computers.Add((fields[0], fields[1]));
    }
    long touched = 0;
    foreach (var computer in computers)
        touched += computer.Name.Length;
    return touched;
}

// Realistic IPv4 addresses and host names of 6 to 20 characters, as the
// other benchmarks read.
static void MakeInput(string path)
{
    var random = new Random(12345 + Lines);
    const string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    var text = new StringBuilder();
    for (int i = 0; i < Lines; i++)
    {
        var name = new StringBuilder(i % 2 == 1 ? "HOST-" : "host-");
        for (int n = random.Next(6, 21) - 5; n > 0; n--)
            name.Append(alphabet[random.Next(alphabet.Length)]);
        text.Append($"10.{random.Next(1, 255)}.{i / 254}.{i % 254 + 1}\t{name}\n");
    }
    File.WriteAllText(path, text.ToString(), Encoding.ASCII);
}
